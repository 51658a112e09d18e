import { describe, expect, it } from 'vitest';
import { explain, problem, sentence } from '../../src/messages';
import { overLimit } from '../../src/limits';

describe('failures in plain words', () => {
  it.each([
    ['patient needs a name', 'A patient needs a first name or a last name.'],
    ['patient 5b0c7d1e-0000-4000-8000-000000000001', 'The patient is no longer in the data file.'],
    [
      'session 5b0c7d1e-0000-4000-8000-000000000001 was not found or is already finalized',
      'The session is no longer open: it was already finished or discarded.',
    ],
    ['protocol params is not valid JSON: trailing comma at line 1 column 15', 'The parameters are not valid JSON.'],
    ['confirmation phrase did not match', 'The confirmation was not typed exactly as ERASE, in capital letters.'],
    ['that file is not a Tessellane backup', 'The chosen file is not a Tessellane backup.'],
    [
      'that file is not a Tessellane backup (table patients has no column last_name)',
      'The chosen file is not a Tessellane backup.',
    ],
    [
      'that file is not a readable database: its -wal file cannot be read',
      'The chosen file cannot be opened as a database.',
    ],
    ['database error: database is locked', 'The data file is in use by another program. Try again in a moment.'],
    ['database error: attempt to write a readonly database', 'The data file is read-only.'],
    [
      'database error: output file already exists',
      'A safety copy with the same name already exists. Wait a second and try again.',
    ],
    ['database error: no such table: patients', 'The data file is not open. Start Tessellane again.'],
    ['database error: disk I/O error', 'The disk could not be read or written.'],
    ['io error: No such file or directory (os error 2)', 'The file or folder does not exist.'],
    ['io error: Permission denied (os error 13)', 'Tessellane may not use that file or folder.'],
    [
      'io error: could not reach the update server at https://example.invalid/latest.json: Error resolving “example.invalid”: Name or service not known',
      'There is no connection to the update server.',
    ],
    [
      "the update's signature does not match the downloaded file",
      'The downloaded update is not signed correctly, so it was not installed.',
    ],
  ])('%s', (raw, reason) => {
    expect(explain(raw)).toEqual({ reason, detail: raw });
  });

  it('a text no rule knows is shown as a sentence, with nothing hidden behind it', () => {
    expect(explain('the protocol parameter trials must be a number')).toEqual({
      reason: 'The protocol parameter trials must be a number.',
      detail: null,
    });
    expect(explain('Shorten it.')).toEqual({ reason: 'Shorten it.', detail: null });
  });

  it('a problem says first what could not be done, from any thrown value', () => {
    expect(problem('The patient could not be saved', 'patient needs a name')).toEqual({
      what: 'The patient could not be saved.',
      reason: 'A patient needs a first name or a last name.',
      detail: 'patient needs a name',
    });
    expect(
      problem('The file could not be saved.', new Error('io error: No space left on device (os error 28)')).reason,
    ).toBe('The disk is full.');
    expect(sentence('  ')).toBe('');
  });
});

describe('text limits', () => {
  it('names the first field that is too long, and nothing when all fit', () => {
    const f = (value: string) => ({ label: 'the name', value, max: 5 });
    expect(overLimit([f('abcde'), f('')])).toBeNull();
    expect(overLimit([f('abc'), { label: 'the notes', value: 'abcdefg', max: 5 }])).toBe(
      'Shorten the notes to at most 5 characters (it has 7).',
    );
  });
});
