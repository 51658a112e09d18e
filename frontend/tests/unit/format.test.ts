import { describe, expect, it } from 'vitest';
import { ageYears, fileSafe, formatDateTime, parseTime, patientName, summaryMedian } from '../../src/format';

describe('formatting', () => {
  it.each([
    [{ first_name: 'Ada', last_name: 'Berg' }, 'Berg, Ada'],
    [{ first_name: '', last_name: 'Berg' }, 'Berg'],
    [{ first_name: 'Ada', last_name: ' ' }, 'Ada'],
    [{ first_name: '', last_name: '' }, '(no name)'],
  ])('patientName %j', (p, text) => expect(patientName(p)).toBe(text));

  it.each<[string | null, string, number | null]>([
    ['2000-03-10', '2026-03-09', 25],
    ['2000-03-10', '2026-03-10', 26],
    ['2000-02-29', '2026-02-28', 25],
    ['12.03.2000', '2026-01-01', null],
    [null, '2026-01-01', null],
    ['2030-01-01', '2026-01-01', null],
  ])('ageYears(%s) on %s', (dob, at, age) => {
    const [y, m, d] = at.split('-').map(Number);
    expect(ageYears(dob, new Date(y, m - 1, d))).toBe(age);
  });

  it('reads both time forms of the data file as UTC', () => {
    expect(parseTime('2026-12-14 19:05:09')!.toISOString()).toBe('2026-12-14T19:05:09.000Z');
    expect(parseTime('2026-12-14T19:05:09.123456789+00:00')!.toISOString()).toBe('2026-12-14T19:05:09.123Z');
    expect(parseTime('not a time')).toBeNull();
    expect(formatDateTime('not a time')).toBe('not a time');
    expect(formatDateTime(null)).toBe('—');
  });

  it.each<[string | null, number | null]>([
    ['{"median_ms":312.5}', 312.5],
    ['{"rt":{"median_ms":280}}', 280],
    ['{"median":199}', 199],
    ['{"median_ms":null,"rt":{"median_ms":301}}', 301],
    ['{"median_ms":"300"}', null],
    ['[1,2]', null],
    ['not json', null],
    [null, null],
  ])('summaryMedian(%s)', (json, m) => expect(summaryMedian(json)).toBe(m));

  it('builds safe file names', () => {
    expect(fileSafe('../etc/passwd')).toBe('etc_passwd');
    expect(fileSafe('Zoë Ünal: pre/post')).toBe('Zoë_Ünal_pre_post');
    expect(fileSafe('???')).toBe('export');
  });
});
