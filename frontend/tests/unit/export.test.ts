import { describe, expect, it } from 'vitest';
import type { Patient, Trial } from '../../src/api/types';
import { session, trial } from './fixtures';
import { CSV_COLUMNS, csvCell, trialsCsv } from '../../src/export/csv';
import { sessionJson } from '../../src/export/json';

const patient: Patient = {
  id: 'p', external_id: 'MRN, 7', first_name: 'Ada', last_name: 'Berg', dob: null, notes: '', archived: false,
  created_at: '2026-01-01 00:00:00', updated_at: '2026-01-01 00:00:00',
};

/** A small RFC 4180 reader, to check what a spreadsheet would see. */
function parseCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [], cell = '', quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') { cell += '"'; i++; }
      else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') { row.push(cell); cell = ''; }
    else if (c === '\r' && text[i + 1] === '\n') { row.push(cell); rows.push(row); row = []; cell = ''; i++; }
    else cell += c;
  }
  return rows;
}

describe('csvCell', () => {
  it.each<[unknown, string]>([
    [null, ''], [undefined, ''], [0, '0'], [-1.5, '-1.5'], [Number.NaN, ''], [true, 'true'], [false, 'false'],
    ['plain', 'plain'], ['a,b', '"a,b"'], ['say "hi"', '"say ""hi"""'], ['line\nbreak', '"line\nbreak"'], [' ', '" "'], ['', ''],
  ])('%j -> %s', (v, out) => expect(csvCell(v)).toBe(out));
});

describe('trials as CSV', () => {
  it('has one row per trial with every field, read back unchanged', () => {
    const trials = [
      trial(0),
      trial(1, { is_catch: true, outcome: 'false_alarm', rt_ms: null, response_key: null, stim_json: '{"note":"a, \\"b\\"\\nc"}', extra_json: '{"k":[1,2]}' }),
      trial(2, { outcome: 'miss', onset_ts_ms: null, frame_drops: 3 }),
    ];
    const text = trialsCsv(session(trials), patient);
    expect(text.endsWith('\r\n')).toBe(true);
    const rows = parseCsv(text);
    expect(rows[0]).toEqual([...CSV_COLUMNS]);
    expect(rows).toHaveLength(4);
    const col = (r: number, name: string) => rows[r][rows[0].indexOf(name)];
    expect(col(1, 'external_id')).toBe('MRN, 7');
    expect(col(1, 'response_key')).toBe(' ');
    expect(col(2, 'stim_json')).toBe('{"note":"a, \\"b\\"\\nc"}');
    expect(col(2, 'extra_json')).toBe('{"k":[1,2]}');
    expect(col(2, 'rt_ms')).toBe('');
    expect(col(2, 'is_catch')).toBe('true');
    expect(col(3, 'onset_ts_ms')).toBe('');
    expect(col(3, 'frame_drops')).toBe('3');
    for (const r of rows) expect(r).toHaveLength(CSV_COLUMNS.length);
  });

  it('of a session without trials is the header alone', () => {
    expect(parseCsv(trialsCsv(session([])))).toEqual([[...CSV_COLUMNS]]);
  });
});

describe('session as JSON', () => {
  it('keeps every stored field and text exactly', () => {
    const s = session([trial(0), trial(1, { extra_json: '{"a":"\\u00e9"}' })]);
    const doc = JSON.parse(sessionJson(s, patient, new Date('2026-03-02T00:00:00Z')));
    expect(doc.format).toBe('tessellane-session');
    expect(doc.exported_at).toBe('2026-03-02T00:00:00.000Z');
    const { trials, ...fields } = s;
    expect(doc.session).toEqual(fields);
    expect(doc.trials).toEqual(trials);
    expect(doc.patient).toEqual(patient);
  });
});
