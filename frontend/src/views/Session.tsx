import { useState } from 'preact/hooks';
import {
  findComparisonSession,
  getPatient,
  getSessionWithTrials,
  listSessionsForPatient,
  refreshSessionSummary,
} from '../api/commands';
import type { Patient, Session, SessionWithTrials } from '../api/types';
import { likeComparison } from '../state/comparison';
import { EmptyState, ErrorText, Modal } from '../components/controls';
import { trialsCsv } from '../export/tidy';
import { sessionJson } from '../export/json';
import { sessionFileName } from '../export/filename';
import { sessionReportPdf } from '../export/report';
import { loadReportFonts } from '../export/fonts';
import { CSV_FILTER, JSON_FILTER, PDF_FILTER, saveWithDialog, utf8 } from '../export/save';
import {
  formatDateTime,
  formatMs,
  formatPercent,
  keyName,
  parseJsonObject,
  patientName,
  snapshotName,
  summaryMedian,
  summaryNumber,
  testTypeLabel,
} from '../format';
import { back, navigate } from '../state/route';
import { describeStimulus, isBlindSpotCheck, trialKind } from '../stimulus';
import { summarize } from '../state/summary';
import { eyeLabel, needsEye, sessionEye } from '../procedures/eye';
import { drawnAs, outermostDeg } from '../procedures/projection';
import { SessionResults, type Comparison } from './Results';
import { LabelBadge, OutcomeBadge, RunMarks, StatusBadge } from '../components/badges';
import { runMarks } from '../procedures/runquality';
import { useAction, useLoad } from '../components/hooks';
import { LoadFailed, Loading, PageHeader } from '../components/page';
import { WindowedBody } from '../components/windowed';
import { journal } from '../state/journal';
import { interrupted as interruptedOf, type Interrupted } from '../procedures/recovery';
import { decide, discardWarning, trialCount, type Choice } from '../state/interrupted';
import { InterruptedChoices } from './Recovery';

type Loaded = Awaited<ReturnType<typeof loadSession>>;
type ShownTrials = Loaded['s']['trials'] | Interrupted['trials'];

async function loadSession(id: string) {
  const s = await getSessionWithTrials(id);
  const patient: Patient | null = await getPatient(s.patient_id).catch(() => null);
  // Only a session of the same eye, protocol and parameters compares.
  const earlier = (label: string) => likeComparison(s, label, findComparisonSession, listSessionsForPatient);
  const none = { session: null, passedOver: null };
  const previousChoice = s.status === 'completed' ? await earlier(s.session_label).catch(() => none) : none;
  // After treatment the baseline matters as much as the last "post".
  const preChoice =
    s.status === 'completed' && s.session_label === 'post' ? await earlier('pre').catch(() => none) : none;
  const previous = previousChoice.session;
  const comparisons: Comparison[] = [];
  if (previous)
    comparisons.push({
      title: `Previous “${s.session_label}” session`,
      session: previous,
      undisturbed: previousChoice.undisturbed,
    });
  if (preChoice.session)
    comparisons.push({ title: 'Latest “pre” session', session: preChoice.session, undisturbed: preChoice.undisturbed });
  const passedOver = [previousChoice.passedOver, preChoice.passedOver]
    .filter((x): x is Session => x !== null)
    .filter(
      (x, i, all) => all.findIndex((y) => y.id === x.id) === i && !comparisons.some((c) => c.session.id === x.id),
    );
  // A session in progress holds its answered trials in the journal until they are stored.
  let interrupted: Interrupted | null = null;
  if (s.status === 'in_progress') {
    interrupted = interruptedOf(s, (await journal.load())[s.id]);
  }
  return { s, patient, previous, comparisons, passedOver, interrupted };
}

/** The page's actions: exports, a summary recomputed, an interrupted session stored or discarded. */
function useSessionActions(data: Loaded | undefined, reload: () => void) {
  const action = useAction();
  const [notice, setNotice] = useState<string | null>(null);
  const [confirmDiscard, setConfirmDiscard] = useState(false);
  const exportAs = async (kind: 'csv' | 'json' | 'pdf') => {
    const { s, patient, comparisons, passedOver } = data!;
    setNotice(null);
    const path = await action.run(
      () => {
        if (kind === 'csv')
          return saveWithDialog(
            sessionFileName(s, patient, 'csv'),
            CSV_FILTER,
            utf8(trialsCsv(s, patient)),
            "Export the session's trials as CSV",
          );
        if (kind === 'json')
          return saveWithDialog(
            sessionFileName(s, patient, 'json'),
            JSON_FILTER,
            utf8(sessionJson(s, patient)),
            'Export the session as JSON',
          );
        return loadReportFonts().then(() =>
          saveWithDialog(
            sessionFileName(s, patient, 'pdf'),
            PDF_FILTER,
            sessionReportPdf(s, patient, new Date(), { comparisons, passedOver }),
            "Save the session's PDF report",
          ),
        );
      },
      `The ${kind === 'pdf' ? 'PDF report' : `${kind.toUpperCase()} file`} could not be saved.`,
    );
    if (path) setNotice(`Saved to ${path}`);
  };
  const refresh = async () => {
    const { s } = data!;
    setNotice(null);
    const ok = await action.run(async () => {
      await refreshSessionSummary(s.id, JSON.stringify(recompute(s)));
      return true;
    }, 'The summary could not be recomputed.');
    if (ok) {
      setNotice('Summary recomputed from the stored trials.');
      reload();
    }
  };
  const choose = async (what: Choice) => {
    const interrupted = data?.interrupted;
    if (!interrupted) return;
    setNotice(null);
    const ok = await action.run(
      async () => {
        await decide(interrupted, what, 'session page');
        return true;
      },
      what === 'discard' ? 'The session could not be discarded.' : 'The trials could not be stored.',
    );
    if (!ok) return;
    setConfirmDiscard(false);
    if (what === 'discard') navigate('sessions');
    else reload();
  };
  return { action, notice, confirmDiscard, setConfirmDiscard, exportAs, refresh, choose };
}

type Actions = ReturnType<typeof useSessionActions>;

export function SessionView(props: { id: string }) {
  const load = useLoad(() => loadSession(props.id), [props.id], 'The session could not be shown.');
  const acts = useSessionActions(load.data, load.reload);
  const { action, notice, confirmDiscard, setConfirmDiscard, choose } = acts;

  if (load.loading && !load.data) return <Loading />;
  if (load.error && !load.data) return <LoadFailed title="Session" backTo="sessions" error={load.error} />;
  const { s, patient, previous, comparisons, passedOver, interrupted } = load.data!;
  const kept = interrupted?.trials ?? [];
  const trials = s.status === 'in_progress' ? kept : s.trials;

  return (
    <div>
      <SessionHeader s={s} patient={patient} acts={acts} interrupted={interrupted} />
      {!confirmDiscard && <ErrorText error={action.error} />}
      {notice && (
        <div class="success-text" role="status">
          {notice}
        </div>
      )}
      <HeadlineTiles s={s} previous={previous} trials={trials.length} />
      {interrupted && (
        <NotFinished interrupted={interrupted} busy={action.busy} asking={confirmDiscard} onChoose={choose} />
      )}
      {s.status !== 'in_progress' && <SessionResults s={s} comparisons={comparisons} passedOver={passedOver} />}
      <SessionDetails s={s} />
      <TrialsCard s={s} trials={trials} />
      {confirmDiscard && (
        <Modal title="Discard this session?" onClose={() => setConfirmDiscard(false)} busy={action.busy}>
          <p>The session was started but never completed. {discardWarning(kept.length)}</p>
          <ErrorText error={action.error} />
          <div class="modal-actions">
            <button type="button" class="btn" onClick={() => setConfirmDiscard(false)}>
              Keep it
            </button>
            <button type="button" class="btn danger" disabled={action.busy} onClick={() => choose('discard')}>
              {kept.length
                ? `Discard session and ${kept.length} ${kept.length === 1 ? 'trial' : 'trials'}`
                : 'Discard session'}
            </button>
          </div>
        </Modal>
      )}
    </div>
  );
}

function SessionHeader(props: {
  s: Loaded['s'];
  patient: Patient | null;
  acts: Actions;
  interrupted: Interrupted | null;
}) {
  const { s, patient, interrupted } = props;
  const { action, exportAs, refresh, setConfirmDiscard } = props.acts;
  return (
    <PageHeader
      title={`${testTypeLabel(s.test_type)} · ${patientName(patient)}`}
      subtitle={
        <>
          {formatDateTime(s.started_at)}
          {needsEye(s.test_type) ? ` · ${eyeLabel(sessionEye(s))}` : ''} · <LabelBadge label={s.session_label} />{' '}
          <StatusBadge status={s.status} />
          <RunMarks marks={runMarks(parseJsonObject(s.summary_json))} />
        </>
      }
    >
      <button type="button" class="btn" onClick={() => back('sessions')}>
        Back
      </button>
      {patient && (
        <button type="button" class="btn" onClick={() => navigate('patient', patient.id)}>
          Patient
        </button>
      )}
      <button type="button" class="btn" disabled={action.busy} onClick={() => exportAs('csv')}>
        Export CSV
      </button>
      <button type="button" class="btn" disabled={action.busy} onClick={() => exportAs('json')}>
        Export JSON
      </button>
      <button type="button" class="btn" disabled={action.busy} onClick={() => exportAs('pdf')}>
        PDF report
      </button>
      {s.status !== 'in_progress' && (
        <button type="button" class="btn" disabled={action.busy} onClick={refresh}>
          Refresh summary
        </button>
      )}
      {interrupted && (
        <button
          type="button"
          class="btn danger"
          disabled={action.busy}
          onClick={() => {
            action.setError(null);
            setConfirmDiscard(true);
          }}
        >
          Discard
        </button>
      )}
    </PageHeader>
  );
}

/** Median RT against the previous like session, mean RT, accuracy and the trials shown. */
function HeadlineTiles(props: { s: Loaded['s']; previous: Loaded['previous']; trials: number }) {
  const { s, previous } = props;
  const median = summaryMedian(s.summary_json);
  const prevMedian = previous ? summaryMedian(previous.summary_json) : null;
  const delta = median !== null && prevMedian !== null ? median - prevMedian : null;
  return (
    <div class="stats">
      <div class="stat">
        <div class="stat-label">Median RT</div>
        <div class="stat-value">{formatMs(median)}</div>
        {delta !== null && (
          <div
            class={`stat-delta ${delta <= 0 ? 'good' : 'bad'}`}
            title={`Compared with the session of ${formatDateTime(previous!.started_at)}`}
          >
            {delta <= 0 ? '▼' : '▲'} {Math.abs(delta).toFixed(0)} ms vs previous
          </div>
        )}
      </div>
      <div class="stat">
        <div class="stat-label">Mean RT</div>
        <div class="stat-value">{formatMs(summaryNumber(s.summary_json, 'mean_ms'))}</div>
      </div>
      <div class="stat">
        <div class="stat-label">Accuracy</div>
        <div class="stat-value">{formatPercent(summaryNumber(s.summary_json, 'accuracy'))}</div>
      </div>
      <div class="stat">
        <div class="stat-label">Trials</div>
        <div class="stat-value">{props.trials}</div>
      </div>
    </div>
  );
}

/** A session in progress: what was kept of it, and the choice to store or discard it. */
function NotFinished(props: {
  interrupted: Interrupted;
  busy: boolean;
  asking: boolean;
  onChoose: (what: Choice) => void;
}) {
  const { interrupted } = props;
  const kept = interrupted.trials;
  return (
    <div class="card" data-testid="interrupted">
      <h2>Not finished</h2>
      <p>
        {kept.length === 0
          ? 'This test was cut off before its first trial was answered: nothing of it was kept but the session itself.'
          : `This test was cut off before it was finished. The ${trialCount(kept.length)} until then are kept, not yet stored${
              interrupted.answeredAll ? '; every planned trial was answered' : ''
            }. Store them, or discard the session.`}
      </p>
      {!props.asking && <InterruptedChoices item={interrupted} busy={props.busy} onChoose={props.onChoose} />}
    </div>
  );
}

function SessionDetails(props: { s: Loaded['s'] }) {
  const { s } = props;
  return (
    <div class="card">
      <h2>Session</h2>
      <dl class="kv">
        <dt>Protocol</dt>
        <dd>{snapshotName(s) ?? '—'}</dd>
        <dt>Label</dt>
        <dd data-testid="session-label">{s.session_label}</dd>
        {needsEye(s.test_type) && (
          <>
            <dt>Eye tested</dt>
            <dd data-testid="session-eye">{eyeLabel(sessionEye(s))}</dd>
          </>
        )}
        <dt>Started</dt>
        <dd>{formatDateTime(s.started_at)}</dd>
        <dt>Completed</dt>
        <dd>{formatDateTime(s.completed_at)}</dd>
        <dt>Stimuli drawn at</dt>
        <dd data-testid="session-projection">
          {drawnAs(s.calibration_json, outermostDeg(s.trials.map((t) => t.stim_json)))}
        </dd>
        <dt>Random seed</dt>
        <dd class="mono">{String(s.rng_seed)}</dd>
        <dt>Session ID</dt>
        <dd class="mono">{s.id}</dd>
      </dl>
    </div>
  );
}

function TrialsCard(props: { s: Loaded['s']; trials: ShownTrials }) {
  const { s, trials } = props;
  return (
    <div class="card">
      <h2>Trials</h2>
      {trials.length === 0 ? (
        <EmptyState title={s.status === 'in_progress' ? 'No answered trials' : 'No trials stored'}>
          {s.status === 'in_progress'
            ? 'No trial of this session was answered, or none was kept.'
            : 'This session ended before its first trial.'}
        </EmptyState>
      ) : (
        <div class="table-wrap">
          <table class="table" aria-label="Trials">
            <thead>
              <tr>
                <th class="num">#</th>
                <th>Catch</th>
                <th>Outcome</th>
                <th class="num">RT</th>
                <th>Key</th>
                <th class="num">Onset (ms)</th>
                <th class="num">Frame drops</th>
                <th>Stimulus</th>
              </tr>
            </thead>
            <WindowedBody
              items={trials}
              columns={8}
              estimate={41}
              row={(t) => (
                <tr key={t.id ?? t.trial_index}>
                  <td class="num">{t.trial_index + 1}</td>
                  <td>{trialKind(t)}</td>
                  <td>
                    {isBlindSpotCheck(t.stim_json) && t.outcome === 'false_alarm' ? (
                      <span class="badge false_alarm">fixation loss</span>
                    ) : (
                      <OutcomeBadge outcome={t.outcome} />
                    )}
                  </td>
                  <td class="num">{formatMs(t.rt_ms)}</td>
                  <td>{keyName(t.response_key) ?? '—'}</td>
                  <td class="num">{t.onset_ts_ms === null ? '—' : t.onset_ts_ms.toFixed(0)}</td>
                  <td class="num">{t.frame_drops}</td>
                  <td class="stimulus" title={describeStimulus(t.stim_json)}>
                    {describeStimulus(t.stim_json)}
                  </td>
                </tr>
              )}
            />
          </table>
        </div>
      )}
    </div>
  );
}

/** The summary the run itself would have stored; keys it does not own are kept. */
function recompute(s: SessionWithTrials): Record<string, unknown> {
  return summarize(s.test_type, s.trials, s.summary_json, sessionEye(s) ?? undefined);
}
