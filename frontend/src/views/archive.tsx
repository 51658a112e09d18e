// Archiving a patient and taking it back: the change is made at once and a notice offers the undo.
import { useState } from 'preact/hooks';
import { archivePatient } from '../api/commands';
import type { Patient } from '../api/types';
import { Notice } from '../components/controls';
import { patientName } from '../format';
import { useAction } from '../components/hooks';

export function usePatientArchive(afterChange: () => void) {
  const action = useAction();
  const [last, setLast] = useState<{ p: Patient; archived: boolean; undone: boolean } | null>(null);
  const change = async (p: Patient, archived: boolean, undone = false) => {
    setLast(null);
    const ok = await action.run(
      async () => {
        await archivePatient(p.id, archived);
        return true;
      },
      archived ? 'The patient could not be archived.' : 'The patient could not be made active again.',
    );
    if (ok) setLast({ p, archived, undone });
    afterChange();
  };
  const notice = last && (
    <Notice
      busy={action.busy}
      onClose={() => setLast(null)}
      onUndo={last.undone ? undefined : () => change(last.p, !last.archived, true)}
    >
      <strong>{patientName(last.p)}</strong>{' '}
      {last.archived
        ? 'was archived. It no longer shows in the patient list or when a test is started; its sessions stay.'
        : 'is active again.'}
    </Notice>
  );
  return { change, notice, action };
}
