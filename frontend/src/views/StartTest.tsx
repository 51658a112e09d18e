// Starting a test: patient, protocol and label, a short readiness check, the screen's
// calibration; then the test layer runs and the session view shows the result.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { errorText, invoke } from '../api/bridge';
import { listProtocols } from '../api/commands';
import type { Protocol, Session } from '../api/types';
import { CharCount, ErrorText, Modal, Segmented } from '../components/controls';
import { TestPickers } from '../components/pickers';
import { LIMITS } from '../limits';
import { usePatients } from '../state/records';
import { navigate } from '../state/route';
import {
  FATIGUE_LABEL,
  freshReadiness,
  READINESS_ITEMS,
  readinessRecord,
  unanswered,
  type Answer,
  type FatigueAnswer,
  type ReadinessAnswers,
  type ReadinessKey,
} from '../state/readiness';
import { calibration, currentCalibration, testDefaults } from '../state/settings';
import { createStore, useStore } from '../state/store';
import { registerTestRunner, type TestRequest } from '../state/tests';
import { protocolFaults } from '../protocols/check';
import { EYES, needsEye, type Eye } from '../procedures/eye';
import { CompletionFailed, EmptyNotDiscarded, runSession } from '../procedures/stage';
import { journal } from '../state/journal';
import { discardInterrupted } from '../procedures/recovery';
import { explain, problem, type Problem } from '../messages';
import { CalibrationForm, CalibrationSummary } from './Calibration';

const request = createStore<TestRequest | null>(null);

export function installTestRunner(): void {
  registerTestRunner((req) => request.set({ ...req }));
}

/** A run that did not end with stored results: before it began, or when storing them failed. */
type Failure = {
  title: string;
  problem: Problem;
  retry?: () => Promise<void>;
  run?: { sessionId: string; trials: number };
};

/** Whether the journal holds every trial of the session that the page holds. */
function useJournalHolds(sessionId: string | undefined): boolean {
  const holds = () => sessionId !== undefined && journal.current && journal.behind(sessionId) === 0;
  const [now, setNow] = useState(holds);
  useEffect(() => {
    setNow(holds());
    return journal.subscribe(() => setNow(holds()));
  }, [sessionId]);
  return now;
}

/** Rendered once by the app: the start dialog while a request is open, nothing otherwise. */
export function TestStarter() {
  const req = useStore(request);
  const [failure, setFailure] = useState<Failure | null>(null);
  if (failure) return <FailureDialog failure={failure} onChange={setFailure} />;
  if (!req) return null;
  return <StartDialog req={req} onClose={() => request.set(null)} onFailure={setFailure} />;
}

/** The failure of a run, and what can still be done with its trials. */
function FailureDialog(props: { failure: Failure; onChange: (f: Failure | null) => void }) {
  const { failure, onChange: setFailure } = props;
  const [retrying, setRetrying] = useState(false);
  const safe = useJournalHolds(failure.run?.sessionId);
  const run = failure.run;
  const n = run ? `${run.trials} answered ${run.trials === 1 ? 'trial' : 'trials'}` : '';
  const giveUp = async () => {
    setRetrying(true);
    try {
      await discardInterrupted(invoke, journal, { session: { id: run!.sessionId } as Session });
      setFailure(null);
    } catch (e) {
      setFailure({ ...failure, problem: problem('The session could not be discarded.', e) });
    } finally {
      setRetrying(false);
    }
  };
  return (
    <Modal title={failure.title} onClose={() => setFailure(null)} busy={retrying}>
      <ErrorText error={failure.problem} />
      {run &&
        (safe ? (
          <p data-testid="unstored">
            The {n} of this run are kept in the data file's journal: try again once the cause is fixed, or decide at the
            next start, which offers them again.
          </p>
        ) : (
          <p data-testid="unstored">
            The {n} of this run are held only in this window, not in the data file: closing this message or Tessellane
            loses them. Try again once the cause is fixed.
          </p>
        ))}
      <div class="modal-actions">
        {run ? (
          <button type="button" class="btn danger" disabled={retrying} onClick={giveUp}>
            Give up the results
          </button>
        ) : (
          <button type="button" class="btn" onClick={() => setFailure(null)}>
            Close
          </button>
        )}
        {run && safe && (
          <button type="button" class="btn" disabled={retrying} onClick={() => setFailure(null)}>
            Decide at the next start
          </button>
        )}
        {failure.retry && (
          <button
            type="button"
            class="btn primary"
            disabled={retrying}
            onClick={async () => {
              setRetrying(true);
              try {
                await failure.retry!();
                setFailure(null);
              } catch (e) {
                setFailure({ ...failure, problem: problem(failure.problem.what, e) });
              } finally {
                setRetrying(false);
              }
            }}
          >
            Try again
          </button>
        )}
      </div>
    </Modal>
  );
}

function failureOf(e: unknown): Failure {
  if (e instanceof CompletionFailed) {
    const again = async (f: CompletionFailed): Promise<void> => {
      const done = await f.retry().catch((err: unknown) => {
        throw err instanceof CompletionFailed ? err.message : err;
      });
      navigate('session', done.session.id);
    };
    return {
      title: 'The test could not be finished',
      problem: problem('The results could not be stored.', e.message),
      retry: () => again(e),
      run: { sessionId: e.sessionId, trials: e.outcome.trials.length },
    };
  }
  if (e instanceof EmptyNotDiscarded) {
    return {
      title: 'The test was stopped',
      problem: problem(
        'The session was stopped before its first scored trial, but could not be discarded. The next start offers to discard it.',
        e.cause,
      ),
    };
  }
  // Anything else stopped the run before the patient saw the first instruction.
  return { title: 'The test could not be started', problem: { what: '', ...explain(errorText(e)) } };
}

/** Why "Begin test" is not yet offered, as the hint beside it says; null once it is. */
function beginWaitsFor(s: {
  patient: boolean;
  protocol: boolean;
  labelKind: string;
  label: string;
  calibrated: boolean;
  protocolFixed?: boolean;
  eyeChosen?: boolean;
  unanswered?: string[];
}): string | null {
  if (!s.patient && !s.protocol) return 'Choose a patient and a protocol to begin.';
  if (!s.patient) return 'Choose a patient to begin.';
  if (!s.protocol) return 'Choose a protocol to begin.';
  if (!s.label) return s.labelKind === 'other' ? 'Type the label text to begin.' : 'Choose a label to begin.';
  if (!s.calibrated) return 'Measure the screen to begin.';
  if (s.protocolFixed === false) return 'Fix the protocol, or choose another, to begin.';
  if (s.eyeChosen === false) return 'Choose the eye tested to begin.';
  if (s.unanswered?.length)
    return `Answer every readiness item (yes, no or not asked) to begin: ${s.unanswered.join(', ')}.`;
  return null;
}

function StartDialog(props: { req: TestRequest; onClose: () => void; onFailure: (f: Failure) => void }) {
  const defaults = useStore(testDefaults);
  const cal = currentCalibration(useStore(calibration), defaults);
  const patientList = usePatients();
  const [protocols, setProtocols] = useState<Protocol[]>(props.req.protocol ? [props.req.protocol] : []);
  const [loadError, setLoadError] = useState<Problem | null>(null);
  const [patientId, setPatientId] = useState(props.req.patient?.id ?? '');
  const [protocolId, setProtocolId] = useState(props.req.protocol?.id ?? '');
  const firstLabel = props.req.sessionLabel ?? defaults.session_label;
  const [labelKind, setLabelKind] = useState<LabelKind>(
    firstLabel === 'pre' || firstLabel === 'post' ? firstLabel : 'other',
  );
  const [otherLabel, setOtherLabel] = useState(firstLabel === 'pre' || firstLabel === 'post' ? '' : firstLabel);
  const [ready, setReady] = useState(freshReadiness);
  const [eye, setEye] = useState<Eye | null>(null);
  const [calibrating, setCalibrating] = useState(cal === null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    listProtocols().then(setProtocols, (e) => setLoadError(problem('The protocols could not be loaded.', e)));
  }, []);
  const patients = useMemo(() => {
    const ps = (patientList.items ?? []).filter((p) => !p.archived);
    // A patient handed in stays choosable even when archived.
    const given = props.req.patient;
    return given && !ps.some((p) => p.id === given.id) ? [given, ...ps] : ps;
  }, [patientList.items]);

  const patient = patients.find((p) => p.id === patientId);
  const protocol = protocols.find((p) => p.id === protocolId);
  const label = labelKind === 'other' ? otherLabel.trim() : labelKind;
  const open = unanswered(ready);
  // Protocols from the JSON editor or an older data file meet the form's checks here.
  const faults = protocol ? protocolFaults(protocol) : [];
  const protocolProblem =
    protocol && faults.length
      ? `“${protocol.name}” cannot run until its protocol is fixed: ${faults.map((f) => f.message).join('; ')}.`
      : null;
  const waits = beginWaitsFor({
    patient: !!patient,
    protocol: !!protocol,
    labelKind,
    label,
    calibrated: !!cal,
    protocolFixed: !protocolProblem,
    eyeChosen: !protocol || !needsEye(protocol.test_type) || eye !== null,
    unanswered: open,
  });

  const begin = async () => {
    setError(null);
    if (!patient || !protocol) return setError('Choose a patient and a protocol.');
    if (!label) return setError('The session needs a label.');
    if (!cal) return setError('Measure the screen first.');
    if (protocolProblem) return setError(protocolProblem);
    const withEye = needsEye(protocol.test_type);
    if (withEye && !eye) return setError('Choose the eye tested first.');
    if (open.length) return setError(`Answer every readiness item (yes, no or not asked) first: ${open.join(', ')}.`);
    props.onClose();
    try {
      const done = await runSession(
        invoke,
        {
          patientId: patient.id,
          protocol,
          label,
          readiness: readinessRecord(ready),
          ...(withEye && eye ? { eye } : {}),
          calibration: cal,
          practice: defaults.practice,
          fullscreen: defaults.fullscreen,
        },
        journal,
      );
      // Null: stopped before the first scored trial, and nothing was kept.
      if (done) navigate('session', done.session.id);
    } catch (e) {
      props.onFailure(failureOf(e));
    }
  };

  if (calibrating) {
    // The same dialog as the start one, so that the focus stays where it is when it turns into that.
    return (
      <Modal title="Measure the screen" onClose={cal ? () => setCalibrating(false) : props.onClose}>
        {!cal && (
          <p>
            Stimulus sizes and positions are given in degrees, so the screen is measured once before the first test.
          </p>
        )}
        <CalibrationForm
          onSaved={() => setCalibrating(false)}
          onCancel={cal ? () => setCalibrating(false) : props.onClose}
        />
      </Modal>
    );
  }

  return (
    <Modal title="Start a test" onClose={props.onClose} wide>
      <ErrorText error={loadError ?? patientList.error} />
      <div class="form-grid">
        <TestPickers
          patients={patients}
          protocols={protocols}
          patientId={patientId}
          protocolId={protocolId}
          onPatient={setPatientId}
          onProtocol={setProtocolId}
          protocolNote={<ErrorText error={protocolProblem} />}
        />
        <LabelField kind={labelKind} onKind={setLabelKind} other={otherLabel} onOther={setOtherLabel} />
      </div>
      {protocol && needsEye(protocol.test_type) && <EyeChoice eye={eye} onChange={setEye} />}
      <Readiness ready={ready} onChange={setReady} />
      <ScreenRow cal={cal} onMeasure={() => setCalibrating(true)} />
      <ErrorText error={error} />
      <div class="modal-actions">
        {waits && (
          <span class="muted begin-hint" id="begin-hint" role="status">
            {waits}
          </span>
        )}
        <button type="button" class="btn" onClick={props.onClose}>
          Cancel
        </button>
        <button
          type="button"
          class="btn primary"
          disabled={waits !== null}
          aria-describedby={waits ? 'begin-hint' : undefined}
          onClick={begin}
        >
          Begin test
        </button>
      </div>
    </Modal>
  );
}

type LabelKind = 'pre' | 'post' | 'other';

function LabelField(props: {
  kind: LabelKind;
  onKind: (k: LabelKind) => void;
  other: string;
  onOther: (text: string) => void;
}) {
  const { kind: labelKind, other: otherLabel } = props;
  return (
    <div class="field">
      <span class="field-label">Label</span>
      <Segmented<LabelKind>
        label="Label"
        value={labelKind}
        onChange={props.onKind}
        options={[
          { value: 'pre', label: 'pre' },
          { value: 'post', label: 'post' },
          { value: 'other', label: 'Other…' },
        ]}
      />
      {labelKind === 'other' && (
        <>
          <label for="st-other-label">Label text</label>
          <input
            id="st-other-label"
            type="text"
            value={otherLabel}
            placeholder="For example “follow-up”"
            aria-describedby="st-other-count"
            onInput={(e) => props.onOther((e.target as HTMLInputElement).value)}
          />
          <CharCount id="st-other-count" field="st-other-label" value={otherLabel} max={LIMITS.label} />
        </>
      )}
    </div>
  );
}

function EyeChoice(props: { eye: Eye | null; onChange: (eye: Eye) => void }) {
  const { eye } = props;
  return (
    <div class="row" style={{ marginTop: '16px' }}>
      <span class="field-label">Eye tested</span>
      <Segmented<Eye | ''>
        label="Eye tested"
        value={eye ?? ''}
        onChange={(v) => v && props.onChange(v)}
        options={EYES}
      />
      {eye !== 'both' && <span class="hint">{eye ? 'Cover the other eye.' : ''}</span>}
    </div>
  );
}

/** The readiness questions, the fatigue scale and the notes. */
function Readiness(props: { ready: ReadinessAnswers; onChange: (r: ReadinessAnswers) => void }) {
  const { ready, onChange: setReady } = props;
  const answer = (k: ReadinessKey) => (v: Answer) => setReady({ ...ready, items: { ...ready.items, [k]: v } });
  return (
    <>
      <h2 style={{ marginTop: '16px' }}>Readiness</h2>
      <p class="muted">Ask each question; mark what was not asked as such.</p>
      <p class="muted" id="readiness-keys">
        With the keyboard: <kbd>Tab</kbd> goes from question to question, <kbd>←</kbd> <kbd>→</kbd> move between its
        answers and choose, <kbd>Space</kbd> chooses the answer in focus.
      </p>
      <div class="readiness">
        {READINESS_ITEMS.map((item) => (
          <div class="row readiness-item">
            <span class="readiness-label">{item.label}</span>
            <span class="spacer" />
            <Segmented<Answer | ''>
              label={item.label}
              value={ready.items[item.key] ?? ''}
              onChange={(v) => v && answer(item.key)(v)}
              options={[
                { value: 'yes', label: 'Yes' },
                { value: 'no', label: 'No' },
                { value: 'not_asked', label: 'Not asked' },
              ]}
            />
          </div>
        ))}
        <div class="row readiness-item">
          <span class="readiness-label">{FATIGUE_LABEL}</span>
          <span class="spacer" />
          <Segmented<FatigueAnswer | ''>
            label="Fatigue"
            value={ready.fatigue ?? ''}
            onChange={(v) => v && setReady({ ...ready, fatigue: v })}
            options={[
              ...(['1', '2', '3', '4', '5'] as const).map((v) => ({ value: v, label: v })),
              { value: 'not_asked' as const, label: 'Not asked' },
            ]}
          />
        </div>
        <div class="field">
          <label for="ready-notes">Notes</label>
          <input
            id="ready-notes"
            type="text"
            value={ready.notes}
            aria-describedby="ready-notes-count"
            onInput={(e) => setReady({ ...ready, notes: (e.target as HTMLInputElement).value })}
          />
          <CharCount id="ready-notes-count" field="ready-notes" value={ready.notes} max={LIMITS.readinessNotes} />
        </div>
      </div>
    </>
  );
}

function ScreenRow(props: { cal: ReturnType<typeof currentCalibration>; onMeasure: () => void }) {
  return (
    <>
      <h2 style={{ marginTop: '16px' }}>Screen</h2>
      <div class="row">
        <CalibrationSummary cal={props.cal} />
        <span class="spacer" />
        <button type="button" class="btn small" onClick={props.onMeasure}>
          Measure again
        </button>
      </div>
    </>
  );
}
