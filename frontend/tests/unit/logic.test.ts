import { describe, expect, it } from 'vitest';
import type { Patient, Session, Trial } from '../../src/api/types';
import { addMonths, monthGrid, parseIsoDate } from '../../src/components/calendar';
import { ageYears, fileSafe, formatDateTime, parseTime, patientName, summaryMedian } from '../../src/format';
import { sessionFileName } from '../../src/export/filename';
import process from 'node:process';
import { BUILTIN_PROTOCOLS, builtinDefs } from '../../src/protocols/builtins';
import { effectiveTheme, mergeTestDefaults, DEFAULT_TEST_DEFAULTS } from '../../src/state/settings';
import { median, sd, summarize } from '../../src/state/summary';
import { applyProgress, type UpdateState } from '../../src/state/update';
import { toPatientInput } from '../../src/views/PatientForm';
import { matchesPatient } from '../../src/views/Patients';
import { medianSeries } from '../../src/views/plot';
import { normalizeParams } from '../../src/views/Protocols';
import { keysToText, textToKeys, textToNumbers } from '../../src/views/ParamsForm';
import { filterSessions, NO_FILTER } from '../../src/views/Sessions';

const sess = (id: string, extra: Partial<Session>): Session => ({
  id, patient_id: 'p', protocol_id: null, protocol_snapshot_json: '{}', test_type: 'central_rt', session_label: 'pre',
  rng_seed: 1, started_at: '2026-01-01T00:00:00+00:00', completed_at: null, status: 'completed', calibration_json: '{}',
  environment_json: null, summary_json: null, readiness_json: null, ...extra,
});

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

  it.each<[string, Partial<Patient> | null, string]>([
    ['external ID', { external_id: 'Ż-17/b' }, 'Ż-17_b_central_rt_pre_20260301-0905'],
    ['record id without external ID', { external_id: null }, 'pid-1_central_rt_pre_20260301-0905'],
    ['record id for a blank external ID', { external_id: '  ' }, 'pid-1_central_rt_pre_20260301-0905'],
    ['session\'s patient id without the patient', null, 'p_central_rt_pre_20260301-0905'],
  ])('suggests file names by %s, never by name', (_, over, stem) => {
    const p = over && ({ id: 'pid-1', first_name: 'Ada', last_name: 'de Berg', ...over } as Patient);
    const zone = process.env.TZ;
    process.env.TZ = 'UTC';
    const name = sessionFileName(sess('s', { started_at: '2026-03-01T09:05:00+00:00' }), p, 'csv');
    if (zone === undefined) delete process.env.TZ; else process.env.TZ = zone;
    expect(name).toBe(`${stem}.csv`);
    expect(name).not.toMatch(/Ada|Berg/);
  });
});

describe('calendar', () => {
  it('lays six weeks from the Monday on or before the first', () => {
    const g = monthGrid(2026, 3); // 1 March 2026 is a Sunday
    expect(g).toHaveLength(42);
    expect(g[0]).toEqual({ y: 2026, m: 2, d: 23 });
    expect(g[6]).toEqual({ y: 2026, m: 3, d: 1 });
    expect(monthGrid(2027, 2)[0]).toEqual({ y: 2027, m: 2, d: 1 }); // a Monday
  });

  it('moves by months keeping the day where it exists', () => {
    expect(addMonths({ y: 2024, m: 1, d: 31 }, 1)).toEqual({ y: 2024, m: 2, d: 29 });
    expect(addMonths({ y: 2024, m: 1, d: 15 }, -1)).toEqual({ y: 2023, m: 12, d: 15 });
    expect(addMonths({ y: 2024, m: 3, d: 31 }, -13)).toEqual({ y: 2023, m: 2, d: 28 });
  });

  it.each([['2024-02-29', true], ['2023-02-29', false], ['2024-13-01', false], ['2024-1-01', false], [' 2024-01-01 ', true]])(
    'parseIsoDate(%s)', (t, ok) => expect(parseIsoDate(t) !== null).toBe(ok));
});

describe('patient form and search', () => {
  it('sends empty optional texts as null and names as typed', () => {
    expect(toPatientInput({ external_id: ' ', first_name: ' Ann ', last_name: '', dob: '', notes: '' }))
      .toEqual({ external_id: null, first_name: ' Ann ', last_name: '', dob: null, notes: '' });
  });

  const p = { first_name: 'Ada', last_name: 'Berg', external_id: 'MRN-1001', dob: '1961-04-12' } as Patient;
  it.each([['', true], ['ada', true], ['berg ada', true], ['Berg, Ada', true], ['mrn-10', true], ['1961', true], ['eve', false]])(
    'matches %j', (q, ok) => expect(matchesPatient(p, q)).toBe(ok));
});

describe('session filters and the median series', () => {
  const list = [
    sess('a', { test_type: 'central_rt', session_label: 'pre', status: 'completed', patient_id: 'p1' }),
    sess('b', { test_type: 'choice_rt', session_label: 'post', status: 'aborted', patient_id: 'p1' }),
    sess('c', { test_type: 'central_rt', session_label: 'post', status: 'in_progress', patient_id: 'p2' }),
  ];
  it.each<[Partial<typeof NO_FILTER>, string[]]>([
    [{}, ['a', 'b', 'c']],
    [{ patientId: 'p1' }, ['a', 'b']],
    [{ testType: 'central_rt', label: 'post' }, ['c']],
    [{ status: 'aborted' }, ['b']],
    [{ patientId: 'p2', status: 'completed' }, []],
  ])('filter %j', (f, ids) => expect(filterSessions(list, { ...NO_FILTER, ...f }).map((s) => s.id)).toEqual(ids));

  it('filters by the local day a session started on, both ends included', () => {
    const at = (id: string, y: number, m: number, d: number, h: number) =>
      sess(id, { started_at: new Date(y, m - 1, d, h, 30).toISOString() });
    const days = [at('mar1-late', 2026, 3, 1, 23), at('mar2-early', 2026, 3, 2, 0), at('mar5', 2026, 3, 5, 12), sess('unreadable', { started_at: 'x' })];
    const ids = (f: Partial<typeof NO_FILTER>) => filterSessions(days, { ...NO_FILTER, ...f }).map((s) => s.id);
    expect(ids({ from: '2026-03-02' })).toEqual(['mar2-early', 'mar5']);
    expect(ids({ to: '2026-03-01' })).toEqual(['mar1-late']);
    expect(ids({ from: '2026-03-01', to: '2026-03-02' })).toEqual(['mar1-late', 'mar2-early']);
    expect(ids({ from: '2026-03-05', to: '2026-03-05' })).toEqual(['mar5']);
    expect(ids({})).toEqual(['mar1-late', 'mar2-early', 'mar5', 'unreadable']);
  });

  it('plots completed sessions with a median, per test type, oldest first', () => {
    const series = medianSeries([
      sess('late', { started_at: '2026-03-01T00:00:00+00:00', summary_json: '{"median_ms":290}' }),
      sess('early', { started_at: '2026-02-01T00:00:00+00:00', summary_json: '{"rt":{"median_ms":310}}' }),
      sess('none', { summary_json: '{}' }),
      sess('aborted', { status: 'aborted', summary_json: '{"median_ms":1}' }),
      sess('choice', { test_type: 'choice_rt', summary_json: '{"median_ms":450}' }),
    ]);
    expect([...series.keys()]).toEqual(['central_rt', 'choice_rt']);
    expect(series.get('central_rt')!.map((p) => [p.sessionId, p.median])).toEqual([['early', 310], ['late', 290]]);
  });
});

describe('summary recomputation', () => {
  const t = (o: string, rt: number | null, isCatch = false): Trial => ({
    id: null, session_id: 's', trial_index: 0, is_catch: isCatch, stim_json: '{}', onset_ts_ms: null, response_key: null,
    rt_ms: rt, outcome: o, frame_drops: 0, extra_json: null,
  });
  it('medians and spread', () => {
    expect(median([])).toBeNull();
    expect(median([3, 1, 2])).toBe(2);
    expect(median([4, 1, 3, 2])).toBe(2.5);
    expect(sd([5])).toBeNull();
    expect(sd([2, 4, 4, 4, 5, 5, 7, 9])).toBeCloseTo(2.138, 3);
  });
  it('scores hits only, leaves catch trials out of accuracy and keeps keys it does not own', () => {
    const s = summarize('central_rt', [t('hit', 300), t('hit', 200), t('anticipation', 50), t('miss', null), t('false_alarm', 400, true)],
      '{"visual_field":{"locations":[]},"rt":{"lapses":2},"median_ms":1}');
    expect(s.median_ms).toBe(250);
    expect(s.accuracy).toBe(0.5);
    expect(s.visual_field).toEqual({ locations: [] });
    expect(s.rt).toMatchObject({ lapses: 2, n: 2, median_ms: 250 });
    expect((s.counts as Record<string, number>).false_alarm).toBe(1);
  });
});

describe('settings', () => {
  it('takes only sound values from a stored test defaults object', () => {
    expect(mergeTestDefaults('junk')).toEqual(DEFAULT_TEST_DEFAULTS);
    expect(mergeTestDefaults({ viewing_distance_cm: -3, screen_width_cm: 0, session_label: ' ', sound: 'yes' })).toEqual(DEFAULT_TEST_DEFAULTS);
    expect(mergeTestDefaults({ viewing_distance_cm: 60, screen_width_cm: 52.5, session_label: 'post', fullscreen: false }))
      .toEqual({ ...DEFAULT_TEST_DEFAULTS, viewing_distance_cm: 60, session_label: 'post', fullscreen: false });
  });
  it.each([['light', true, 'light'], ['dark', false, 'dark'], ['system', true, 'dark'], ['system', false, 'light']] as const)(
    'theme %s with a dark desktop %s is %s', (t, dark, out) => expect(effectiveTheme(t, dark)).toBe(out));
});

describe('update progress', () => {
  const info = { version: '0.2.0' };
  it('adds up chunks and ends full', () => {
    let s: UpdateState = { status: 'downloading', info, received: 0, total: null };
    s = applyProgress(s, { event: 'Started', data: { contentLength: 1000 } });
    s = applyProgress(s, { event: 'Progress', data: { chunkLength: 300 } });
    s = applyProgress(s, { event: 'Progress', data: { chunkLength: 200 } });
    expect(s).toMatchObject({ received: 500, total: 1000 });
    expect(applyProgress(s, { event: 'Finished' })).toMatchObject({ received: 1000 });
    expect(applyProgress({ status: 'idle' }, { event: 'Finished' })).toEqual({ status: 'idle' });
  });
});

describe('built-in protocols', () => {
  it('cover every test type under unique names, with JSON that reads back', () => {
    const defs = builtinDefs();
    expect(new Set(defs.map((d) => d[0])).size).toBe(defs.length);
    expect(new Set(defs.map((d) => d[1]))).toEqual(new Set(['peripheral_rt', 'central_rt', 'visual_field', 'choice_rt']));
    defs.forEach((d, i) => expect(JSON.parse(d[2])).toEqual(BUILTIN_PROTOCOLS[i].params));
    expect(builtinDefs()).toEqual(defs); // the same text every start, so seeding changes nothing
  });
  it('describe foreperiods the test procedures can draw from', () => {
    for (const p of BUILTIN_PROTOCOLS) {
      const fp = p.params.foreperiod as { dist: string; min_ms: number; max_ms: number; mean_ms?: number } | undefined;
      if (!fp) continue;
      expect(fp.min_ms).toBeLessThan(fp.max_ms);
      expect(fp.dist === 'uniform' || typeof fp.mean_ms === 'number').toBe(true);
    }
  });
});

describe('protocol form helpers', () => {
  it('round-trips keys with the space bar spelled out', () => {
    expect(keysToText([' ', 'f'])).toBe('space, f');
    expect(textToKeys('space, f, ,J')).toEqual([' ', 'f', 'J']);
    expect(textToNumbers('10, 20.5')).toEqual([10, 20.5]);
    expect(textToNumbers('10, x')).toBeNull();
  });
  it('gives an exponential foreperiod a mean and takes it from a uniform one', () => {
    expect(normalizeParams({ foreperiod: { dist: 'exponential', min_ms: 1000, max_ms: 3000 } }))
      .toEqual({ foreperiod: { dist: 'exponential', min_ms: 1000, max_ms: 3000, mean_ms: 1000 } });
    expect(normalizeParams({ foreperiod: { dist: 'uniform', min_ms: 1, max_ms: 2, mean_ms: 5 } }))
      .toEqual({ foreperiod: { dist: 'uniform', min_ms: 1, max_ms: 2 } });
  });
});
