import { useState } from 'preact/hooks';
import { errorText } from '../api/bridge';
import { createPatient, updatePatient } from '../api/commands';
import type { Patient } from '../api/types';
import { toPatientInput } from '../state/patientInput';
import { birthDateProblem, EARLIEST_BIRTH, parseIsoDate, today } from '../components/calendar';
import { CharCount, ErrorText, Modal } from '../components/controls';
import { DatePicker } from '../components/DatePicker';
import { LIMITS, overLimit } from '../limits';
import { useAction } from '../components/hooks';

export function PatientForm(props: { patient?: Patient; onClose: () => void; onSaved: (p: Patient) => void }) {
  const p = props.patient;
  const [f, setF] = useState({
    external_id: p?.external_id ?? '',
    first_name: p?.first_name ?? '',
    last_name: p?.last_name ?? '',
    dob: p?.dob ?? '',
    notes: p?.notes ?? '',
  });
  const action = useAction('The patient could not be saved.');
  const dobNow = parseIsoDate(f.dob) ? birthDateProblem(f.dob) : null;
  // The field a refusal names: marked, and given the focus so that it can be put right at once.
  const [faultAt, setFaultAt] = useState<string | null>(null);
  const set = (k: keyof typeof f) => (e: Event) => setF({ ...f, [k]: (e.target as HTMLInputElement).value });
  const refuse = (id: string, text: string) => {
    action.setError(text);
    setFaultAt(id);
    document.getElementById(id)?.focus();
  };
  const invalid = (id: string) => (faultAt === id ? true : undefined);

  const submit = async (e: Event) => {
    e.preventDefault();
    const fields = [
      { id: 'pf-first', label: 'the first name', value: f.first_name, max: LIMITS.name },
      { id: 'pf-last', label: 'the last name', value: f.last_name, max: LIMITS.name },
      { id: 'pf-ext', label: 'the external ID', value: f.external_id, max: LIMITS.externalId },
      { id: 'pf-notes', label: 'the notes', value: f.notes, max: LIMITS.notes },
    ];
    const long = overLimit(fields);
    if (long) return refuse(fields.find((x) => x.value.length > x.max)!.id, long);
    const dob = birthDateProblem(f.dob);
    if (dob) return refuse('pf-dob', dob);
    setFaultAt(null);
    const input = toPatientInput(f);
    let nameless = false;
    const saved = await action.run(async () => {
      try {
        return await (p ? updatePatient(p.id, input) : createPatient(input));
      } catch (e) {
        nameless = errorText(e) === 'patient needs a name';
        throw e;
      }
    });
    if (saved) props.onSaved(saved);
    else if (nameless) {
      setFaultAt('pf-first');
      document.getElementById('pf-first')?.focus();
    }
  };

  return (
    <Modal title={p ? 'Edit patient' : 'New patient'} onClose={props.onClose} busy={action.busy}>
      <form onSubmit={submit} class={action.busy ? 'busy' : ''}>
        <div class="form-grid">
          <div class="field">
            <label for="pf-first">First name</label>
            <input
              id="pf-first"
              type="text"
              aria-invalid={invalid('pf-first')}
              value={f.first_name}
              onInput={set('first_name')}
              data-autofocus
              aria-describedby="pf-first-count"
            />
            <CharCount id="pf-first-count" field="pf-first" value={f.first_name} max={LIMITS.name} />
          </div>
          <div class="field">
            <label for="pf-last">Last name</label>
            <input
              id="pf-last"
              type="text"
              aria-invalid={invalid('pf-last')}
              value={f.last_name}
              onInput={set('last_name')}
              aria-describedby="pf-last-count"
            />
            <CharCount id="pf-last-count" field="pf-last" value={f.last_name} max={LIMITS.name} />
          </div>
          <div class="field">
            <label for="pf-ext">External ID</label>
            <input
              id="pf-ext"
              type="text"
              aria-invalid={invalid('pf-ext')}
              value={f.external_id}
              onInput={set('external_id')}
              aria-describedby="pf-ext-hint"
            />
            <div class="row nowrap">
              <span class="hint" id="pf-ext-hint">
                For example the record number of the clinic
              </span>
              <span class="spacer" />
              <CharCount field="pf-ext" value={f.external_id} max={LIMITS.externalId} />
            </div>
          </div>
          <div class="field">
            <label for="pf-dob">Date of birth</label>
            <DatePicker
              id="pf-dob"
              label="Date of birth"
              value={f.dob}
              onChange={(v) => setF({ ...f, dob: v })}
              min={EARLIEST_BIRTH}
              max={today()}
              describedBy="pf-dob-note"
              invalid={invalid('pf-dob')}
            />
            {/* A whole date is judged as soon as it is typed; a half-typed one only on saving. */}
            <span id="pf-dob-note" class={dobNow ? 'field-error' : 'hint'}>
              {dobNow ?? `From ${EARLIEST_BIRTH.y} to today`}
            </span>
          </div>
          <div class="field wide">
            <label for="pf-notes">Notes</label>
            <textarea
              id="pf-notes"
              aria-invalid={invalid('pf-notes')}
              value={f.notes}
              onInput={set('notes')}
              aria-describedby="pf-notes-count"
            />
            <CharCount id="pf-notes-count" field="pf-notes" value={f.notes} max={LIMITS.notes} />
          </div>
        </div>
        <ErrorText error={action.error} />
        <div class="modal-actions">
          <button type="button" class="btn" onClick={props.onClose} disabled={action.busy}>
            Cancel
          </button>
          <button type="submit" class="btn primary" disabled={action.busy}>
            {action.busy ? 'Saving…' : p ? 'Save changes' : 'Create patient'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
