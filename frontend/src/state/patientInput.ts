import type { PatientInput } from '../api/types';

/** The form's texts as the native side takes them: empty optional texts become null. */
export function toPatientInput(f: {
  external_id: string;
  first_name: string;
  last_name: string;
  dob: string;
  notes: string;
}): PatientInput {
  return {
    external_id: f.external_id.trim() === '' ? null : f.external_id,
    first_name: f.first_name,
    last_name: f.last_name,
    dob: f.dob.trim() === '' ? null : f.dob.trim(),
    notes: f.notes,
  };
}
