// Shown once at start when a test was cut off (a crash, a power cut, a killed program): each
// session with answered trials kept is stored (as aborted, or as completed when every planned
// trial was answered) or discarded; a session cut off before its first answer is proposed for
// discarding. The session view offers the same choices.
import { useEffect, useState } from 'preact/hooks';
import { errorText, invoke } from '../api/bridge';
import { getPatient } from '../api/commands';
import { ErrorText, Modal } from '../components/controls';
import { formatDateTime, patientName, snapshotName, testTypeLabel } from '../format';
import { journal } from '../state/journal';
import { patientRecords, sessionRecords } from '../state/records';
import { navigate } from '../state/route';
import { decide, trialCount, type Choice } from '../state/interrupted';
import { emptyLeftovers, findJournalled, leftoverOf, byStart, type Interrupted } from '../procedures/recovery';
import { sessionsStartedHere } from '../procedures/stage';

const EMPTY_LISTED = 10;

interface Item extends Interrupted {
  patient: string;
}

/** The buttons for one interrupted session; a discard that removes answered trials asks first. */
export function InterruptedChoices(props: {
  item: Interrupted;
  busy: boolean;
  onChoose: (what: Choice) => void;
  small?: boolean;
}) {
  const [asking, setAsking] = useState(false);
  const n = props.item.trials.length;
  const size = props.small ? ' small' : '';
  if (asking) {
    return (
      <div class="row" role="group" aria-label="Discard the session?">
        <span>Discard the session and its {trialCount(n)}?</span>
        <button type="button" class={`btn${size}`} disabled={props.busy} onClick={() => setAsking(false)}>
          Keep it
        </button>
        <button
          type="button"
          class={`btn danger${size}`}
          disabled={props.busy}
          onClick={() => {
            setAsking(false);
            props.onChoose('discard');
          }}
        >
          Discard {n} {n === 1 ? 'trial' : 'trials'}
        </button>
      </div>
    );
  }
  if (n === 0) {
    return (
      <div class="row">
        <button
          type="button"
          class={`btn primary${size}`}
          disabled={props.busy}
          onClick={() => props.onChoose('discard')}
        >
          Discard the empty session
        </button>
      </div>
    );
  }
  return (
    <div class="row">
      <button type="button" class={`btn${size}`} disabled={props.busy} onClick={() => setAsking(true)}>
        Discard…
      </button>
      <button
        type="button"
        class={`btn${props.item.answeredAll ? '' : ' primary'}${size}`}
        disabled={props.busy}
        onClick={() => props.onChoose('aborted')}
      >
        Store as aborted
      </button>
      {props.item.answeredAll && (
        <button
          type="button"
          class={`btn primary${size}`}
          disabled={props.busy}
          onClick={() => props.onChoose('completed')}
        >
          Store as completed
        </button>
      )}
    </div>
  );
}

async function named(found: Interrupted[]): Promise<Item[]> {
  const known = new Map((patientRecords.get().items ?? []).map((p) => [p.id, p]));
  return Promise.all(
    found.map(async (f) => {
      const p = known.get(f.session.patient_id);
      return {
        ...f,
        patient: p
          ? patientName(p)
          : await getPatient(f.session.patient_id).then(patientName, () => 'an unknown patient'),
      };
    }),
  );
}

/** Sessions left in progress by an earlier start: journalled ones first, then the empty ones once the session list is read. */
function useLeftovers(): { items: Item[]; setItems: (f: (items: Item[]) => Item[]) => void; error: string | null } {
  const [items, setItemsState] = useState<Item[]>([]);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    let stop: (() => void) | null = null;
    const running = sessionsStartedHere();
    const add = (more: Item[]) => {
      if (live && more.length)
        setItemsState((now) => [...now, ...more.filter((m) => !now.some((x) => x.session.id === m.session.id))]);
    };
    findJournalled(invoke, journal, running)
      .then(async (found) => {
        add(await named(found));
        const journalled = new Set(found.map((f) => f.session.id));
        let looked = false;
        const look = async () => {
          const list = sessionRecords.get().items;
          if (looked || !list) return;
          looked = true;
          stop?.();
          add(await named(byStart(emptyLeftovers(list, journalled, running).map(leftoverOf))));
        };
        stop = sessionRecords.subscribe(() => void look().catch(fail));
        await look();
      })
      .catch(fail);
    function fail(e: unknown) {
      if (live) setError(`The tests cut off before could not be read: ${errorText(e)}`);
    }
    return () => {
      live = false;
      stop?.();
    };
  }, []);
  return { items, setItems: setItemsState, error };
}

export function Recovery() {
  const { items, setItems, error: readError } = useLeftovers();
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [closed, setClosed] = useState(false);
  const [progress, setProgress] = useState<string | null>(null);

  const shownError = error ?? readError;
  if (closed || (items.length === 0 && !shownError)) return null;
  const act = async (item: Item, what: Choice) => {
    setBusy(item.session.id);
    setError(null);
    try {
      await decide(item, what);
      const left = items.filter((i) => i !== item);
      setItems((now) => now.filter((i) => i.session.id !== item.session.id));
      if (what !== 'discard' && left.length === 0) navigate('session', item.session.id);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };
  const kept = items.filter((i) => i.trials.length > 0);
  const empty = items.filter((i) => i.trials.length === 0);
  // A large clinic may have many: the first are listed, and all go with one choice.
  const emptyShown = empty.slice(0, EMPTY_LISTED);
  const discardEmpty = async () => {
    setBusy('empty');
    setError(null);
    let done = 0;
    try {
      for (const item of empty) {
        setProgress(`Discarding ${done + 1} / ${empty.length}…`);
        await decide(item, 'discard');
        done++;
        setItems((now) => now.filter((i) => i.session.id !== item.session.id));
      }
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
      setProgress(null);
    }
  };
  const line = (item: Item) => (
    <div>
      <strong>{item.patient}</strong> · {snapshotName(item.session) ?? testTypeLabel(item.session.test_type)} · started{' '}
      {formatDateTime(item.session.started_at)} ·{' '}
      {item.trials.length === 0
        ? 'no answered trials'
        : `${item.trials.length} ${item.trials.length === 1 ? 'trial' : 'trials'} kept${item.answeredAll ? ', every planned trial answered' : ''}`}
    </div>
  );
  return (
    <Modal title="Interrupted tests" onClose={() => setClosed(true)} busy={busy !== null} wide>
      {kept.length > 0 && (
        <p>
          {kept.length === 1 ? 'A test was' : 'Tests were'} cut off before {kept.length === 1 ? 'it' : 'they'} could be
          finished. The trials answered until then were kept. Store them, or discard the session.
        </p>
      )}
      {empty.length > 0 && (
        <p>
          {empty.length === 1 ? 'A test was' : 'Tests were'} cut off before the first trial was answered, so nothing of{' '}
          {empty.length === 1 ? 'it' : 'them'} was kept but the session itself. Discarding{' '}
          {empty.length === 1 ? 'it is' : 'them is'} proposed.
        </p>
      )}
      <ErrorText error={shownError} />
      <ul class="recovery-list">
        {[...kept, ...emptyShown].map((item) => (
          <li key={item.session.id} data-session={item.session.id}>
            {line(item)}
            <InterruptedChoices item={item} busy={busy !== null} small onChoose={(what) => act(item, what)} />
          </li>
        ))}
      </ul>
      {empty.length > emptyShown.length && (
        <p class="muted">…and {empty.length - emptyShown.length} more sessions cut off before an answer.</p>
      )}
      {empty.length > 1 && (
        <div class="row">
          <button type="button" class="btn" disabled={busy !== null} onClick={discardEmpty}>
            {progress ?? `Discard all ${empty.length} empty sessions`}
          </button>
        </div>
      )}
      <div class="modal-actions">
        <button type="button" class="btn" disabled={busy !== null} onClick={() => setClosed(true)}>
          Decide at the next start
        </button>
      </div>
    </Modal>
  );
}
