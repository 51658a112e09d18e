import { useState } from 'preact/hooks';
import { getPatient, listSessionsForPatient } from '../api/commands';
import type { Session } from '../api/types';
import { EmptyState, ErrorText } from '../components/controls';
import {
  ageYears,
  formatDate,
  formatDateTime,
  formatMs,
  parseJsonObject,
  patientName,
  snapshotName,
  summaryMedian,
  testTypeLabel,
} from '../format';
import { navigate } from '../state/route';
import { useStore } from '../state/store';
import { testRunner } from '../state/tests';
import { usePatientArchive } from './archive';
import { LabelBadge, RunMarks, StatusBadge } from '../components/badges';
import { RUN_MARK_TEXT, runMarks } from '../procedures/runquality';
import { useLoad } from '../components/hooks';
import { LoadFailed, Loading, PageHeader } from '../components/page';
import { Clip, eyeSuffix, rowProps } from '../components/table';
import { PatientForm } from './PatientForm';
import { medianSeries, niceCeil, SERIES_COLORS } from '../components/plot';
import { sessionEye } from '../procedures/eye';

export function PatientView(props: { id: string }) {
  const load = useLoad(
    async () => {
      const [patient, sessions] = await Promise.all([getPatient(props.id), listSessionsForPatient(props.id)]);
      return { patient, sessions };
    },
    [props.id],
    'The patient could not be shown.',
  );
  const [editing, setEditing] = useState(false);
  const archive = usePatientArchive(() => load.reload());
  const action = archive.action;
  const runner = useStore(testRunner);

  if (load.loading && !load.data) return <Loading />;
  if (load.error && !load.data) return <LoadFailed title="Patient" backTo="patients" error={load.error} />;
  const { patient: p, sessions } = load.data!;
  const age = ageYears(p.dob);

  return (
    <div>
      <PageHeader
        title={patientName(p)}
        subtitle={p.archived ? 'Archived patient' : p.external_id ? `External ID ${p.external_id}` : undefined}
      >
        <button type="button" class="btn" onClick={() => navigate('patients')}>
          All patients
        </button>
        {runner && !p.archived && (
          <button type="button" class="btn primary" onClick={() => runner({ patient: p })}>
            Start test
          </button>
        )}
        <button type="button" class="btn" onClick={() => setEditing(true)}>
          Edit
        </button>
        <button type="button" class="btn" disabled={action.busy} onClick={() => archive.change(p, !p.archived)}>
          {p.archived ? 'Restore' : 'Archive'}
        </button>
      </PageHeader>
      <ErrorText error={action.error ?? load.error} />
      {archive.notice}
      <div class="card-row">
        <div class="card">
          <h2>Details</h2>
          <dl class="kv">
            <dt>First name</dt>
            <dd>{p.first_name || '—'}</dd>
            <dt>Last name</dt>
            <dd>{p.last_name || '—'}</dd>
            <dt>External ID</dt>
            <dd>{p.external_id ?? '—'}</dd>
            <dt>Date of birth</dt>
            <dd>
              {p.dob ?? '—'}
              {age !== null ? ` (${age} years)` : ''}
            </dd>
            <dt>Created</dt>
            <dd>{formatDate(p.created_at)}</dd>
            <dt>Updated</dt>
            <dd>{formatDateTime(p.updated_at)}</dd>
          </dl>
          {p.notes && (
            <>
              <h2 style={{ marginTop: '14px' }}>Notes</h2>
              <div class="long-text">{p.notes}</div>
            </>
          )}
        </div>
        <div class="card">
          <h2>Median reaction time</h2>
          <MedianPlot sessions={sessions} />
        </div>
      </div>
      <div class="card">
        <h2>Sessions</h2>
        {sessions.length === 0 ? (
          <EmptyState title="No sessions for this patient yet" />
        ) : (
          <div class="table-wrap">
            <table class="table" aria-label="Sessions of this patient">
              <thead>
                <tr>
                  <th>Started</th>
                  <th>Test</th>
                  <th>Protocol</th>
                  <th>Label</th>
                  <th>Status</th>
                  <th class="num">Median RT</th>
                </tr>
              </thead>
              <tbody>
                {sessions.map((s) => (
                  <tr {...rowProps(() => navigate('session', s.id))}>
                    <td>{formatDateTime(s.started_at)}</td>
                    <td>
                      {testTypeLabel(s.test_type)}
                      {eyeSuffix(sessionEye(s))}
                    </td>
                    <td>
                      <Clip text={snapshotName(s) ?? '—'} />
                    </td>
                    <td>
                      <LabelBadge label={s.session_label} />
                    </td>
                    <td>
                      <StatusBadge status={s.status} />
                      <RunMarks marks={runMarks(parseJsonObject(s.summary_json))} />
                    </td>
                    <td class="num">{formatMs(summaryMedian(s.summary_json))}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </div>
      {editing && (
        <PatientForm
          patient={p}
          onClose={() => setEditing(false)}
          onSaved={() => {
            setEditing(false);
            load.reload();
          }}
        />
      )}
    </div>
  );
}

// Sets of one test are told apart by their line's dashes; the colour stays the test's.
const DASHES = ['', '6 3', '2 3', '8 3 2 3'];

function MedianPlot(props: { sessions: Session[] }) {
  const series = medianSeries(props.sessions);
  if (series.length === 0)
    return (
      <EmptyState title="Nothing to plot yet">Completed sessions with a median reaction time appear here.</EmptyState>
    );
  const all = series.flatMap((x) => x.points);
  const W = 520,
    H = 220,
    L = 46,
    R = 12,
    T = 10,
    B = 28;
  let t0 = Math.min(...all.map((p) => p.time)),
    t1 = Math.max(...all.map((p) => p.time));
  if (t0 === t1) {
    t0 -= 86400000;
    t1 += 86400000;
  }
  const top = niceCeil(Math.max(...all.map((p) => p.median)));
  const x = (t: number) => L + ((t - t0) / (t1 - t0)) * (W - L - R);
  const y = (m: number) => T + (1 - m / top) * (H - T - B);
  const ticks = [0, 0.25, 0.5, 0.75, 1].map((k) => k * top);
  const dash = (i: number) =>
    DASHES[series.slice(0, i).filter((o) => o.test_type === series[i].test_type).length % DASHES.length];
  const anyMarked = all.some((p) => p.marks.length > 0);
  return (
    <div>
      <svg
        class="plot"
        viewBox={`0 0 ${W} ${H}`}
        role="img"
        aria-label="Median reaction time over time, one line per test, protocol and eye"
        data-testid="median-plot"
      >
        {ticks.map((v) => (
          <g>
            <line class="axis" x1={L} x2={W - R} y1={y(v)} y2={y(v)} />
            <text x={L - 6} y={y(v) + 4} text-anchor="end">
              {Math.round(v)}
            </text>
          </g>
        ))}
        <text x={L} y={H - 8}>
          {formatDate(new Date(t0).toISOString())}
        </text>
        <text x={W - R} y={H - 8} text-anchor="end">
          {formatDate(new Date(t1).toISOString())}
        </text>
        {series.map((s, i) => {
          const color = SERIES_COLORS[s.test_type] ?? '#64748b';
          return (
            <g data-series={s.test_type} data-set={s.label}>
              <polyline
                fill="none"
                stroke={color}
                stroke-width="2"
                stroke-dasharray={dash(i) || undefined}
                points={s.points.map((p) => `${x(p.time).toFixed(1)},${y(p.median).toFixed(1)}`).join(' ')}
              />
              {s.points.map((p) => (
                // A disturbed session is drawn hollow: its figure is less sure than the others.
                <circle
                  cx={x(p.time)}
                  cy={y(p.median)}
                  r="3.5"
                  fill={p.marks.length ? '#ffffff' : color}
                  stroke={color}
                  stroke-width={p.marks.length ? 2 : 0}
                  data-marked={p.marks.length ? p.marks.join(' ') : undefined}
                >
                  <title>{`${s.label} · ${p.label} · ${Math.round(p.median)} ms${p.marks.length ? ` · ${p.marks.map((m) => RUN_MARK_TEXT[m].label).join(', ')}` : ''}`}</title>
                </circle>
              ))}
            </g>
          );
        })}
      </svg>
      <div class="legend" data-testid="median-plot-legend">
        {series.map((s, i) => (
          <span>
            <svg width="22" height="8" aria-hidden="true">
              <line
                x1="1"
                x2="21"
                y1="4"
                y2="4"
                stroke={SERIES_COLORS[s.test_type] ?? '#64748b'}
                stroke-width="2"
                stroke-dasharray={dash(i) || undefined}
              />
            </svg>
            {s.label}
          </span>
        ))}
        {anyMarked && (
          <span>
            <svg width="10" height="10" aria-hidden="true">
              <circle cx="5" cy="5" r="3.5" fill="#ffffff" stroke="#64748b" stroke-width="2" />
            </svg>
            disturbed, timing doubtful or recovered
          </span>
        )}
        <span class="muted">ms</span>
      </div>
    </div>
  );
}
