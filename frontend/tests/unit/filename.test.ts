import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fileName, MAX_NAME_BYTES, sessionFileName, studyFileName } from '../../src/export/filename';
import process from 'node:process';
import type { Patient } from '../../src/api/types';
import { sess } from './fixtures';

const bytes = (t: string) => new TextEncoder().encode(t).length;

describe('suggested file names', () => {
  let zone: string | undefined;
  beforeEach(() => {
    zone = process.env.TZ;
  });
  afterEach(() => {
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
  });

  it('are dated by the local day and time, as the page and the report show them', () => {
    process.env.TZ = 'Pacific/Auckland';
    const s = { patient_id: 'p', test_type: 'central_rt', session_label: 'pre', started_at: '2026-12-16T20:30:00Z' };
    expect(sessionFileName(s, { id: 'p', external_id: 'A1' }, 'pdf')).toBe('A1_central_rt_pre_20261217-0930.pdf');
    expect(studyFileName('trials', {}, 'csv', new Date('2026-12-16T20:30:00Z'))).toBe('study-trials_20261217.csv');
  });

  it("are cut to the file system's limit between whole characters, the extension kept", () => {
    const cjk = '患者識別番号'.repeat(11).slice(0, 64);
    const greek = 'Οπτικό πεδίο μετά την επέμβαση ξανά'.padEnd(40, 'α');
    const s = { patient_id: 'p', test_type: 'visual_field', session_label: greek, started_at: '2026-12-16T20:30:00Z' };
    const name = sessionFileName(s, { id: 'p', external_id: cjk }, 'pdf');
    expect(bytes(name)).toBeLessThanOrEqual(MAX_NAME_BYTES);
    expect(name.endsWith('.pdf')).toBe(true);
    expect(name).not.toContain('\ufffd');
    // A letter and its combining accent stay together or go together.
    const cut = fileName('e\u0301'.repeat(200), 'csv');
    expect(bytes(cut)).toBeLessThanOrEqual(MAX_NAME_BYTES);
    expect(cut.replace(/\.csv$/, '').normalize('NFD')).toMatch(/^(e\u0301)+$/);
  });

  it('cut the free texts, never the date and time that tell two files apart', () => {
    process.env.TZ = 'UTC';
    const who = '患者識別番号'.repeat(11).slice(0, 64);
    const label = '術後'.repeat(20);
    const at = (started_at: string) => ({
      patient_id: 'p',
      test_type: 'visual_field',
      session_label: label,
      started_at,
    });
    const first = sessionFileName(at('2026-12-16T09:05:00Z'), { id: 'p', external_id: who }, 'pdf');
    const second = sessionFileName(at('2026-12-16T14:40:00Z'), { id: 'p', external_id: who }, 'pdf');
    expect(first).not.toBe(second);
    expect(first).toMatch(/_20261216-0905\.pdf$/);
    expect(second).toMatch(/_20261216-1440\.pdf$/);
    for (const n of [first, second]) expect(bytes(n)).toBeLessThanOrEqual(MAX_NAME_BYTES);
    // Both free texts give up characters; neither vanishes while the other is whole.
    expect(first.startsWith('患者')).toBe(true);
    expect(first).toContain('_visual_field_術後');
    const study = studyFileName(
      'trials',
      { patient: who, label, from: '2026-01-01', to: '2026-06-30' },
      'csv',
      new Date('2026-12-16T12:00:00Z'),
    );
    expect(study).toMatch(/_20260101-20260630_20261216\.csv$/);
    expect(bytes(study)).toBeLessThanOrEqual(MAX_NAME_BYTES);
  });

  it.each([
    ['-rf', 'rf.csv'],
    ['--help_x', 'help_x.csv'],
    ['.hidden', 'hidden.csv'],
    ['-._-', 'export.csv'],
  ])('never start with "-" or ".": %s', (stem, name) => expect(fileName(stem, 'csv')).toBe(name));

  it.each<[string, Parameters<typeof studyFileName>[1], string]>([
    ['nothing', {}, 'study-sessions_20261216.csv'],
    ['test type and label', { testType: 'central_rt', label: 'post' }, 'study-sessions_central_rt_post_20261216.csv'],
    ['patient and status', { patient: 'Ż-17', status: 'completed' }, 'study-sessions_Ż-17_completed_20261216.csv'],
    ['a range of days', { from: '2026-01-01', to: '2026-06-30' }, 'study-sessions_20260101-20260630_20261216.csv'],
    ['one day', { from: '2026-03-02', to: '2026-03-02' }, 'study-sessions_20260302_20261216.csv'],
    ['a first day only', { from: '2026-03-02' }, 'study-sessions_from20260302_20261216.csv'],
    ['a last day only', { to: '2026-03-02' }, 'study-sessions_to20260302_20261216.csv'],
  ])('study files say their filter: %s', (_, f, name) => {
    process.env.TZ = 'UTC';
    expect(studyFileName('sessions', f, 'csv', new Date('2026-12-16T12:00:00Z'))).toBe(name);
  });
});

describe('file names by patient', () => {
  it.each<[string, Partial<Patient> | null, string]>([
    ['external ID', { external_id: 'Ż-17/b' }, 'Ż-17_b_central_rt_pre_20260301-0905'],
    ['record id without external ID', { external_id: null }, 'pid-1_central_rt_pre_20260301-0905'],
    ['record id for a blank external ID', { external_id: '  ' }, 'pid-1_central_rt_pre_20260301-0905'],
    ["session's patient id without the patient", null, 'p_central_rt_pre_20260301-0905'],
  ])('suggests file names by %s, never by name', (_, over, stem) => {
    const p = over && ({ id: 'pid-1', first_name: 'Ada', last_name: 'de Berg', ...over } as Patient);
    const zone = process.env.TZ;
    process.env.TZ = 'UTC';
    const name = sessionFileName(sess('s', { started_at: '2026-03-01T09:05:00+00:00' }), p, 'csv');
    if (zone === undefined) delete process.env.TZ;
    else process.env.TZ = zone;
    expect(name).toBe(`${stem}.csv`);
    expect(name).not.toMatch(/Ada|Berg/);
  });
});
