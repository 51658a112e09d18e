import { describe, expect, it } from 'vitest';
import { toPatientInput } from '../../src/state/patientInput';

describe('patient form', () => {
  it('sends empty optional texts as null and names as typed', () => {
    expect(toPatientInput({ external_id: ' ', first_name: ' Ann ', last_name: '', dob: '', notes: '' })).toEqual({
      external_id: null,
      first_name: ' Ann ',
      last_name: '',
      dob: null,
      notes: '',
    });
  });
});
