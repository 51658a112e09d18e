import { useState } from 'preact/hooks';
import { getPatient, listSessionsForPatient } from '../api/commands';
import type { Session } from '../api/types';
import { EmptyState, ErrorText } from '../components/controls';
import { ageYears, formatDate, formatDateTime, formatMs, parseJsonObject, patientName, snapshotName, summaryMedian, testTypeLabel } from '../format';
import { back, navigate } from '../state/route';
import { useStore } from '../state/store';
import { testRunner } from '../state/tests';
import { usePatientArchive } from './archive';
import { LabelBadge, RunMarks, StatusBadge } from '../components/badges';
import { runMarks } from '../procedures/runquality';
import { useLoad } from '../components/hooks';
import { Loading, PageHeader } from '../components/page';
import { Clip, eyeSuffix, rowProps } from '../components/table';
import { PatientForm } from './PatientForm';
import { medianSeries, niceCeil, SERIES_COLORS } from '../components/plot';
import { sessionEye } from '../procedures/eye';

export function PatientView(props: { id: string }) {
  const load = useLoad(async () => {
    const [patient, sessions] = await Promise.all([getPatient(props.id), listSessionsForPatient(props.id)]);
    return { patient, sessions };
  }, [props.id], 'The patient could not be shown.');
  const [editing, setEditing] = useState(false);
  const archive = usePatientArchive(() => load.reload());
  const action = archive.action;
  const runner = useStore(testRunner);

  if (load.loading && !load.data) return <Loading />;
  if (load.error && !load.data) {
    return (
      <div>
        <PageHeader title="Patient"><button type="button" class="btn" onClick={() => back('patients')}>Back</button></PageHeader>
        <ErrorText error={load.error} />
      </div>
    );
  }
  const { patient: p, sessions } = load.data!;
  const age = ageYears(p.dob);

  return (
    <div>
      <PageHeader title={patientName(p)} subtitle={p.archived ? 'Archived patient' : p.external_id ? `External ID ${p.external_id}` : undefined}>
        <button type="button" class="btn" onClick={() => navigate('patients')}>All patients</button>
        {runner && !p.archived && <button type="button" class="btn primary" onClick={() => runner({ patient: p })}>Start test</button>}
        <button type="button" class="btn" onClick={() => setEditing(true)}>Edit</button>
        <button type="button" class="btn" disabled={action.busy}
          onClick={() => archive.change(p, !p.archived)}>
          {p.archived ? 'Restore' : 'Archive'}
        </button>
      </PageHeader>
      <ErrorText error={action.error ?? load.error} />
      {archive.notice}
      <div class="card-row">
        <div class="card">
          <h2>Details</h2>
          <dl class="kv">
            <dt>First name</dt><dd>{p.first_name || '—'}</dd>
            <dt>Last name</dt><dd>{p.last_name || '—'}</dd>
            <dt>External ID</dt><dd>{p.external_id ?? '—'}</dd>
            <dt>Date of birth</dt><dd>{p.dob ?? '—'}{age !== null ? ` (${age} years)` : ''}</dd>
            <dt>Created</dt><dd>{formatDate(p.created_at)}</dd>
            <dt>Updated</dt><dd>{formatDateTime(p.updated_at)}</dd>
          </dl>
          {p.notes && <><h2 style={{ marginTop: '14px' }}>Notes</h2><div class="long-text">{p.notes}</div></>}
        </div>
        <div class="card">
          <h2>Median reaction time</h2>
          <MedianPlot sessions={sessions} />
        </div>
      </div>
      <div class="card">
        <h2>Sessions</h2>
        {sessions.length === 0 ? <EmptyState title="No sessions for this patient yet" /> : (
          <div class="table-wrap">
            <table class="table" aria-label="Sessions of this patient">
              <thead><tr><th>Started</th><th>Test</th><th>Protocol</th><th>Label</th><th>Status</th><th class="num">Median RT</th></tr></thead>
              <tbody>
                {sessions.map((s) => (
                  <tr {...rowProps(() => navigate('session', s.id))}>
                    <td>{formatDateTime(s.started_at)}</td>
                    <td>{testTypeLabel(s.test_type)}{eyeSuffix(sessionEye(s))}</td>
                    <td><Clip text={snapshotName(s) ?? '—'} /></td>
                    <td><LabelBadge label={s.session_label} /></td>
                    <td><StatusBadge status={s.status} /><RunMarks marks={runMarks(parseJsonObject(s.summary_json))} /></td>
                    <td class="num">{formatMs(summaryMedian(s.summary_json))}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </div>
      {editing && <PatientForm patient={p} onClose={() => setEditing(false)} onSaved={() => { setEditing(false); load.reload(); }} />}
    </div>
  );
}

export function MedianPlot(props: { sessions: Session[] }) {
  const series = medianSeries(props.sessions);
  if (series.size === 0) return <EmptyState title="Nothing to plot yet">Completed sessions with a median reaction time appear here.</EmptyState>;
  const all = [...series.values()].flat();
  const W = 520, H = 220, L = 46, R = 12, T = 10, B = 28;
  let t0 = Math.min(...all.map((p) => p.time)), t1 = Math.max(...all.map((p) => p.time));
  if (t0 === t1) { t0 -= 86400000; t1 += 86400000; }
  const top = niceCeil(Math.max(...all.map((p) => p.median)));
  const x = (t: number) => L + ((t - t0) / (t1 - t0)) * (W - L - R);
  const y = (m: number) => T + (1 - m / top) * (H - T - B);
  const ticks = [0, 0.25, 0.5, 0.75, 1].map((k) => k * top);
  return (
    <div>
      <svg class="plot" viewBox={`0 0 ${W} ${H}`} role="img" aria-label="Median reaction time per test type over time" data-testid="median-plot">
        {ticks.map((v) => (
          <g>
            <line class="axis" x1={L} x2={W - R} y1={y(v)} y2={y(v)} />
            <text x={L - 6} y={y(v) + 4} text-anchor="end">{Math.round(v)}</text>
          </g>
        ))}
        <text x={L} y={H - 8}>{formatDate(new Date(t0).toISOString())}</text>
        <text x={W - R} y={H - 8} text-anchor="end">{formatDate(new Date(t1).toISOString())}</text>
        {[...series].map(([type, pts]) => {
          const color = SERIES_COLORS[type] ?? '#64748b';
          return (
            <g data-series={type}>
              <polyline fill="none" stroke={color} stroke-width="2" points={pts.map((p) => `${x(p.time).toFixed(1)},${y(p.median).toFixed(1)}`).join(' ')} />
              {pts.map((p) => (
                <circle cx={x(p.time)} cy={y(p.median)} r="3.5" fill={color}>
                  <title>{`${testTypeLabel(type)} · ${p.label} · ${Math.round(p.median)} ms`}</title>
                </circle>
              ))}
            </g>
          );
        })}
      </svg>
      <div class="legend">
        {[...series.keys()].map((type) => (
          <span><span class="legend-swatch" style={{ background: SERIES_COLORS[type] ?? '#64748b' }} />{testTypeLabel(type)}</span>
        ))}
        <span class="muted">ms</span>
      </div>
    </div>
  );
}
