// Shown once at start when a test was cut off (a crash, a power cut, a killed program) after
// some of its trials were answered: each such session is stored as aborted with those trials,
// or discarded.
import { useEffect, useState } from 'preact/hooks';
import { errorText, invoke } from '../api/bridge';
import { getPatient } from '../api/commands';
import { ErrorText, Modal } from '../components/controls';
import { formatDateTime, patientName, snapshotName, testTypeLabel } from '../format';
import { navigate } from '../state/route';
import { TrialJournal } from '../testing/journal';
import { discardInterrupted, findInterrupted, storeAsAborted, type Interrupted } from '../testing/recovery';

interface Item extends Interrupted {
  patient: string;
}

export function Recovery() {
  const [journal] = useState(() => new TrialJournal(invoke));
  const [items, setItems] = useState<Item[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [closed, setClosed] = useState(false);

  useEffect(() => {
    findInterrupted(invoke, journal).then(async (found) => {
      const named = await Promise.all(found.map(async (f) => ({
        ...f,
        patient: await getPatient(f.session.patient_id).then(patientName, () => 'an unknown patient'),
      })));
      setItems(named);
    }, (e) => setError(`The trials kept from an interrupted test could not be read: ${errorText(e)}`));
  }, []);

  if (closed || (items.length === 0 && !error)) return null;
  const act = async (item: Item, what: 'store' | 'discard') => {
    setBusy(item.session.id);
    setError(null);
    try {
      if (what === 'store') await storeAsAborted(invoke, journal, item);
      else await discardInterrupted(invoke, journal, item);
      const left = items.filter((i) => i !== item);
      setItems(left);
      if (what === 'store' && left.length === 0) navigate('session', item.session.id);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(null);
    }
  };
  return (
    <Modal title="Interrupted tests" onClose={() => setClosed(true)} busy={busy !== null} wide>
      <p>
        {items.length === 1 ? 'A test was' : 'Tests were'} cut off before {items.length === 1 ? 'it' : 'they'} could be
        finished. The trials answered until then were kept. Store them as an aborted session, or discard the session.
      </p>
      <ErrorText error={error} />
      <ul class="recovery-list">
        {items.map((item) => (
          <li key={item.session.id} data-session={item.session.id}>
            <div>
              <strong>{item.patient}</strong> · {snapshotName(item.session) ?? testTypeLabel(item.session.test_type)} ·
              started {formatDateTime(item.session.started_at)} · {item.entry.trials.length} {item.entry.trials.length === 1 ? 'trial' : 'trials'} kept
            </div>
            <div class="row">
              <button type="button" class="btn small" disabled={busy !== null} onClick={() => act(item, 'discard')}>Discard</button>
              <button type="button" class="btn small primary" disabled={busy !== null} onClick={() => act(item, 'store')}>Store as aborted</button>
            </div>
          </li>
        ))}
      </ul>
      <div class="modal-actions">
        <button type="button" class="btn" disabled={busy !== null} onClick={() => setClosed(true)}>Decide at the next start</button>
      </div>
    </Modal>
  );
}
