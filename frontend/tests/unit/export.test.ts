import { saveFileBodyLength, saveFileParts } from '../../src/export/callBody';
import { TRIAL_COLUMN_GUIDE } from '../../src/export/columns';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { Patient, SessionWithTrials } from '../../src/api/types';
import { session, trial } from './fixtures';
import { csvCell, type Cell } from '../../src/export/csv';
import { sessionJson } from '../../src/export/json';
import {
  breather,
  CANCELLED,
  studyJson,
  studySummaryCsv,
  studyTrialsCsv,
  writeStudyJson,
  writeStudyTrialsCsv,
  type StudyRequest,
} from '../../src/export/study';
import { StreamedSave } from '../../src/export/streamedSave';
import {
  KNOWN_SUMMARY_COLUMNS,
  SESSION_COLUMNS,
  summaryIndices,
  TRIAL_COLUMNS,
  trialsCsv,
} from '../../src/export/tidy';
import { sessionItem } from '../../src/state/sessionItem';
import { exportStudy } from '../../src/export/studyExport';

const patient: Patient = {
  id: 'p',
  external_id: 'MRN, 7',
  first_name: 'Ada',
  last_name: 'Berg',
  dob: null,
  notes: '',
  archived: false,
  created_at: '2026-01-01 00:00:00',
  updated_at: '2026-01-01 00:00:00',
};

/** A small RFC 4180 reader, to check what a spreadsheet would see. */
function parseCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [],
    cell = '',
    quoted = false;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        cell += '"';
        i++;
      } else if (c === '"') quoted = false;
      else cell += c;
    } else if (c === '"') quoted = true;
    else if (c === ',') {
      row.push(cell);
      cell = '';
    } else if (c === '\r' && text[i + 1] === '\n') {
      row.push(cell);
      rows.push(row);
      row = [];
      cell = '';
      i++;
    } else cell += c;
  }
  return rows;
}

describe('csvCell', () => {
  it.each<[Cell, string]>([
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [-1.5, '-1.5'],
    [Number.NaN, ''],
    [true, 'TRUE'],
    [false, 'FALSE'],
    // Binary fractions' noise goes; what was measured stays.
    [355.000000000029, '355'],
    [0.1 + 0.2, '0.3'],
    [1234567.891, '1234567.891'],
    [412.0625, '412.0625'],
    [1e-7, '1e-7'],
    ['plain', 'plain'],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['line\nbreak', '"line\nbreak"'],
    [' ', '" "'],
    ['', ''],
    ['Łucja Dvořák', 'Łucja Dvořák'],
  ])('%j -> %s', (v, out) => expect(csvCell(v)).toBe(out));

  // A spreadsheet runs text that starts with these; numbers stay numbers, whatever their sign.
  it.each<[string, string]>([
    ['=HYPERLINK("http://x/"&A2,"open")', `"'=HYPERLINK(""http://x/""&A2,""open"")"`],
    ['=1+2', "'=1+2"],
    ['+1', "'+1"],
    ['-17', "'-17"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['\tx', "'\tx"],
    ['\rx', `"'\rx"`],
    ['a=b', 'a=b'],
    ["'quoted", "'quoted"],
  ])('neutralises the text %j', (v, out) => expect(csvCell(v)).toBe(out));

  it('leaves negative numbers alone', () => expect(csvCell(-5)).toBe('-5'));
});

describe('trials as tidy CSV', () => {
  const stim = (o: object) => JSON.stringify(o);
  const trials = [
    trial(0, {
      rt_ms: 312.4567,
      stim_json: stim({ x_deg: -10, y_deg: 0, size_deg: 0.5, color: '#ffffff' }),
      extra_json: '{"foreperiod_ms":412}',
    }),
    trial(1, {
      is_catch: true,
      outcome: 'false_alarm',
      rt_ms: null,
      response_key: null,
      stim_json: 'null',
      extra_json: '{"foreperiod_ms":900,"window_ts_ms":5000.25}',
    }),
    trial(2, {
      outcome: 'correct',
      response_key: 'f',
      stim_json: stim({
        x_deg: 0,
        y_deg: 0,
        size_deg: 2,
        color: '#3b82f6',
        shape: 'circle',
        kind: 'left',
        future: [1],
      }),
      extra_json: '{"foreperiod_ms":500,"expected_key":" ","note":"=1+2","onset_delay_ms":-3}',
    }),
    trial(3, { outcome: 'miss', onset_ts_ms: null, frame_drops: 3, stim_json: 'not json', extra_json: null }),
    trial(4, {
      stim_json: stim({ x_deg: 15, y_deg: 1.5, blind_spot_check: true, contrast: 1, duration_ms: 200 }),
      response_key: '=1+2',
    }),
  ];
  const rows = parseCsv(trialsCsv(session(trials), patient));
  const col = (r: number, name: string) => rows[r][rows[0].indexOf(name)];

  it('has snake_case columns, the same for every test type, and a cell for each', () => {
    expect(rows[0]).toEqual([...TRIAL_COLUMNS]);
    expect(rows[0].indexOf('trial_number')).toBe(rows[0].indexOf('trial_index') + 1);
    for (const c of rows[0]) expect(c).toMatch(/^[a-z][a-z0-9_]*$/);
    expect(rows).toHaveLength(6);
    for (const r of rows) expect(r).toHaveLength(TRIAL_COLUMNS.length);
    expect(trialsCsv(session(trials), patient).endsWith('\r\n')).toBe(true);
  });

  it.each<[number, string, string]>([
    [1, 'external_id', 'MRN, 7'],
    [1, 'protocol', 'Std'],
    [1, 'trial_id', '1'],
    [1, 'rt_ms', '312.4567'],
    [1, 'response_key', 'space'],
    [1, 'onset_ts_ms', '1000.5'],
    [1, 'foreperiod_ms', '412'],
    [1, 'stim_x_deg', '-10'],
    [1, 'stim_y_deg', '0'],
    [1, 'stim_size_deg', '0.5'],
    [1, 'stim_color', '#ffffff'],
    [1, 'stim_shape', ''],
    [1, 'stim_other', ''],
    [1, 'extra_other', ''],
    [1, 'is_catch', 'FALSE'],
    [2, 'is_catch', 'TRUE'],
    [2, 'rt_ms', ''],
    [2, 'response_key', ''],
    [2, 'stim_x_deg', ''],
    [2, 'window_ts_ms', '5000.25'],
    [3, 'response_key', 'f'],
    [3, 'expected_key', 'space'],
    [3, 'stim_kind', 'left'],
    [3, 'stim_shape', 'circle'],
    [3, 'stim_other', '{"future":[1]}'],
    [3, 'extra_other', '{"note":"=1+2"}'],
    [4, 'onset_ts_ms', ''],
    [4, 'frame_drops', '3'],
    // Stored as onset_delay_ms, written under a name that says which clock it is read from.
    [3, 'onset_frame_clock_lag_ms', '-3'],
    [3, 'extra_other', '{"note":"=1+2"}'],
    [1, 'onset_frame_clock_lag_ms', ''],
    [4, 'stim_other', 'not json'],
    [4, 'foreperiod_ms', ''],
    [5, 'blind_spot_check', 'TRUE'],
    [5, 'stim_contrast', '1'],
    [5, 'stim_duration_ms', '200'],
    [5, 'response_key', "'=1+2"],
    // Counted from 1 for people, beside the stored index.
    [1, 'trial_index', '0'],
    [1, 'trial_number', '1'],
    [5, 'trial_index', '4'],
    [5, 'trial_number', '5'],
  ])('row %i: %s is %j', (r, name, value) => expect(col(r, name)).toBe(value));

  // A time between two stamps is as exact as they are, however far the clock has run.
  it.each<[number | null, number, string]>([
    [1000, 1355.000000000029 - 1000, '355'],
    [86_400_000.25, 86_400_355.75 - 86_400_000.25, '355.5'],
    [1_000_000_000, 1_000_000_250.1 - 1_000_000_000, '250.1'],
    [1000.5, 312.4567, '312.4567'],
    [null, 355.000000000029, '355'],
  ])('onset %s: rt_ms %s is written %s', (onset, rt, out) => {
    const r = parseCsv(trialsCsv(session([trial(0, { onset_ts_ms: onset, rt_ms: rt })]), patient));
    expect(r[1][r[0].indexOf('rt_ms')]).toBe(out);
  });

  it("come in the order presented, a trial run again after a pause marked, with the run's conditions", () => {
    // Trial 1 was under way at a pause and ran again after trial 2: the data file numbered it last.
    const run = {
      ...session([trial(0, { id: 11 }), trial(1, { id: 13 }), trial(2, { id: 12 })]),
      summary_json: JSON.stringify({
        interruptions: [
          {
            kind: 'focus',
            reason: 'Another window took the focus.',
            at: '2026-03-01T10:01:00.000Z',
            duration_ms: 2500,
            trial_index: 1,
            practice: false,
            outcome: 'went_on',
          },
        ],
        timing: { recorded: true, flagged: true, onsets: 3, late_onsets: 1, onset_or_window_drops: [] },
        recovered: { found: 'start-up dialog', stored_at: '2026-03-01T11:00:00.000Z', conditions_kept: true },
      }),
    };
    const r = parseCsv(trialsCsv(run, patient));
    const cols = [
      'trial_number',
      'presented_order',
      'rerun_after_pause',
      'run_interruptions_recorded',
      'run_interruptions',
      'run_interrupted_ms',
      'run_recovered',
      'run_timing_flagged',
    ];
    expect(r.slice(1).map((row) => cols.map((c) => row[r[0].indexOf(c)]))).toEqual([
      ['1', '1', 'FALSE', 'TRUE', '1', '2500', 'TRUE', 'TRUE'],
      ['3', '2', 'FALSE', 'TRUE', '1', '2500', 'TRUE', 'TRUE'],
      ['2', '3', 'TRUE', 'TRUE', '1', '2500', 'TRUE', 'TRUE'],
    ]);
    // Stored before pauses were kept: unknown, not none.
    const old = parseCsv(trialsCsv(session([trial(0)]), patient));
    expect(cols.slice(3).map((c) => old[1][old[0].indexOf(c)])).toEqual(['FALSE', '', '', 'FALSE', '']);
  });

  it('of a session without trials is the header alone', () => {
    expect(parseCsv(trialsCsv(session([])))).toEqual([[...TRIAL_COLUMNS]]);
  });
});

describe('summary indices', () => {
  it('reads every index by its column, RT indices also from older summaries', () => {
    const m = summaryIndices(
      JSON.stringify({
        test_type: 'visual_field',
        trials: 40,
        counts: { hit: 30, miss: 10 },
        mean_ms: 300,
        median_ms: 290,
        accuracy: 0.75,
        rt: { n: 30, mean_ms: 300, median_ms: 290, sd_ms: 40.5, lapses: 2 },
        visual_field: {
          eye: 'left',
          locations: [{ x_deg: 1 }],
          catch_trials: 5,
          false_positive_rate: 0.1,
          fixation_losses: 1,
          fixation_loss_rate: 0.2,
          reliability: { reliable: false },
          quadrants: { superior_nasal: { presented: 10, seen: 8 } },
          meanDeviation: -2.5,
        },
      }),
    );
    expect(Object.fromEntries(m)).toEqual({
      trials: 40,
      n_hit: 30,
      n_miss: 10,
      rt_n: 30,
      mean_ms: 300,
      median_ms: 290,
      sd_ms: 40.5,
      lapses: 2,
      accuracy: 0.75,
      catch_trials: 5,
      false_positive_rate: 0.1,
      fixation_losses: 1,
      fixation_loss_rate: 0.2,
      reliable: false,
      reliability_assessed: true,
      reliability: 'doubtful',
      fixation_losses_high: true,
      false_positives_high: false,
      superior_nasal_presented: 10,
      superior_nasal_seen: 8,
      visual_field_mean_deviation: -2.5,
      // Stored before runs kept their pauses and timing: that is said, not left to read as "none".
      interruptions_recorded: false,
      recovered: false,
      timing_recorded: false,
    });
    expect(Object.fromEntries(summaryIndices('{"median_ms":250,"sd_ms":12}'))).toEqual({
      median_ms: 250,
      sd_ms: 12,
      interruptions_recorded: false,
      recovered: false,
      timing_recorded: false,
    });
    // A field that could not be assessed says so and why, whatever an older summary stored.
    const both = summaryIndices(
      JSON.stringify({
        visual_field: {
          eye: 'both',
          locations: [],
          catch_trials: 5,
          false_positive_rate: 0,
          blind_spot_checks: 0,
          fixation_loss_rate: null,
          reliability: { reliable: true },
        },
      }),
    );
    expect([
      both.get('reliable'),
      both.get('reliability_assessed'),
      both.get('reliability'),
      both.get('reliability_not_assessed'),
    ]).toEqual([
      null,
      false,
      'not assessed',
      'fixation losses were not checked: with both eyes open there is no blind spot to check',
    ]);
    // Flags an older summary stored on one check are read from the counts: no flag beside "not assessed".
    const one = summaryIndices(
      JSON.stringify({
        visual_field: {
          eye: 'left',
          locations: [],
          catch_trials: 1,
          false_positives: 1,
          false_positive_rate: 1,
          blind_spot_checks: 2,
          fixation_losses: 2,
          fixation_loss_rate: 1,
          reliability: { fixation_losses_high: true, false_positives_high: true, reliable: false },
        },
      }),
    );
    expect([one.get('fixation_losses_high'), one.get('false_positives_high'), one.get('reliability_assessed')]).toEqual(
      [false, false, false],
    );
    expect(summaryIndices('not json').size).toBe(0);
  });

  it('says what disturbed a run and how it kept time, in fixed columns', () => {
    const m = summaryIndices(
      JSON.stringify({
        trials: 30,
        interruptions: [
          {
            kind: 'focus',
            reason: 'Another window took the focus during the run.',
            at: '2026-03-02T10:15:30.000Z',
            duration_ms: 12400,
            trial_index: 4,
            practice: false,
            outcome: 'went_on',
          },
          {
            kind: 'stage',
            reason: 'The window changed size during the run.',
            at: '2026-03-02T10:20:00.000Z',
            duration_ms: 600,
            trial_index: 9,
            practice: false,
            outcome: 'stopped',
            stop_reason: '2 of 8 locations do not fit.',
          },
        ],
        stop_reason: '2 of 8 locations do not fit.',
        timing: {
          refresh_ms: 16.7,
          trials_with_drops: [1, 3],
          recorded: true,
          onset_or_window_drops: [1, 3, 7],
          onsets: 20,
          late_onsets: 2,
          worst_onset_delay_ms: 25.5,
          flagged: true,
        },
      }),
    );
    const row = Object.fromEntries([...m].filter(([k]) => k !== 'trials' && k !== 'interruptions_detail'));
    expect(row).toEqual({
      interruptions_recorded: true,
      interruptions: 2,
      interrupted_ms: 13000,
      stop_reason: '2 of 8 locations do not fit.',
      recovered: false,
      timing_recorded: true,
      dropped_frame_trials: 3,
      dropped_frame_trial_numbers: '2 4 8',
      worst_onset_frame_clock_lag_ms: 25.5,
      onsets: 20,
      late_onsets: 2,
      late_onset_share: 0.1,
      timing_flagged: true,
    });
    const detail = String(m.get('interruptions_detail'));
    expect(detail.split(' | ')).toHaveLength(2);
    expect(detail).toContain('2026-03-02T10:15:30.000Z');
    expect(detail).toContain(
      'Another window took the focus during the run; trial 5 not scored, run again at the end of its block; went on.',
    );
    expect(detail).toContain('trial 10 not scored; stopped: 2 of 8 locations do not fit.');
    // A run that nothing disturbed says "0", unlike an older one.
    const calm = summaryIndices(
      JSON.stringify({
        interruptions: [],
        timing: {
          recorded: true,
          onset_or_window_drops: [],
          onsets: 10,
          late_onsets: 0,
          worst_onset_delay_ms: 3,
          flagged: false,
        },
      }),
    );
    expect([
      calm.get('interruptions_recorded'),
      calm.get('interruptions'),
      calm.get('timing_flagged'),
      calm.get('dropped_frame_trials'),
    ]).toEqual([true, 0, false, 0]);
  });
});

describe('whole-study files', () => {
  const mk = (id: string, extra: Partial<SessionWithTrials>): SessionWithTrials => ({
    ...session([trial(0), trial(1)]),
    id,
    ...extra,
  });
  const all = [
    mk('s1', {
      patient_id: 'p',
      summary_json: '{"rt":{"median_ms":250},"visual_field":{"pattern_sd":1.5}}',
      environment_json: '{"eye":"left"}',
      test_type: 'visual_field',
    }),
    mk('s2', { patient_id: 'q', summary_json: null, session_label: 'post', trials: [] }),
  ];
  const patients = new Map([['p', patient]]);
  const request = (over: Partial<StudyRequest> = {}): StudyRequest => ({
    sessions: all.map(({ trials: _, ...s }) => s),
    patient: (id) => patients.get(id),
    load: async (id) => all.find((s) => s.id === id)!,
    ...over,
  });
  const text = (b: Uint8Array) => new TextDecoder().decode(b);

  it('summary: one row per session, every index a column, the eye where stored', async () => {
    const rows = parseCsv(text(await studySummaryCsv(request().sessions, request().patient)));
    expect(rows[0]).toEqual([...SESSION_COLUMNS, ...KNOWN_SUMMARY_COLUMNS, 'visual_field_pattern_sd']);
    const col = (r: number, name: string) => rows[r][rows[0].indexOf(name)];
    expect(rows).toHaveLength(3);
    expect([
      col(1, 'session_id'),
      col(1, 'external_id'),
      col(1, 'eye'),
      col(1, 'median_ms'),
      col(1, 'visual_field_pattern_sd'),
    ]).toEqual(['s1', 'MRN, 7', 'left', '250', '1.5']);
    expect([
      col(2, 'session_id'),
      col(2, 'external_id'),
      col(2, 'eye'),
      col(2, 'session_label'),
      col(2, 'median_ms'),
    ]).toEqual(['s2', '', '', 'post', '']);
  });

  it('trials: every trial of every session in one table, with progress', async () => {
    const seen: [number, number][] = [];
    const rows = parseCsv(text(await studyTrialsCsv(request({ progress: (d, t) => seen.push([d, t]) }))));
    expect(rows[0]).toEqual([...TRIAL_COLUMNS]);
    expect(rows.slice(1).map((r) => r[0])).toEqual(['s1', 's1']);
    expect(seen).toEqual([
      [0, 2],
      [1, 2],
      [2, 2],
    ]);
  });

  it("trials: each session's rows as its trials were presented, with its run's conditions, in both files", async () => {
    const rerun = mk('s3', {
      trials: [trial(0, { id: 9 }), trial(1, { id: 8 })],
      summary_json: JSON.stringify({
        interruptions: [
          {
            kind: 'escape',
            reason: 'Escape was pressed.',
            at: '',
            duration_ms: 900,
            trial_index: 0,
            practice: false,
            outcome: 'went_on',
          },
        ],
      }),
    });
    const req = request({ sessions: [rerun].map(({ trials: _, ...s }) => s), load: async () => rerun });
    const rows = parseCsv(text(await studyTrialsCsv(req)));
    const cell = (r: string[], c: string) => r[rows[0].indexOf(c)];
    expect(
      rows
        .slice(1)
        .map((r) => [
          cell(r, 'trial_number'),
          cell(r, 'presented_order'),
          cell(r, 'rerun_after_pause'),
          cell(r, 'run_interruptions'),
        ]),
    ).toEqual([
      ['2', '1', 'FALSE', '1'],
      ['1', '2', 'TRUE', '1'],
    ]);
    const doc = JSON.parse(text(await studyJson(req)));
    expect(
      doc.trials.map((t: Record<string, unknown>) => [t.trial_number, t.rerun_after_pause, t.run_interrupted_ms]),
    ).toEqual([
      [2, false, 900],
      [1, true, 900],
    ]);
  });

  it('JSON: the same rows as objects with the same names', async () => {
    const doc = JSON.parse(text(await studyJson(request(), new Date('2026-03-02T00:00:00Z'))));
    expect(doc.format).toBe('tessellane-study');
    expect(doc.sessions.map((s: Record<string, unknown>) => [s.session_id, s.eye, s.median_ms])).toEqual([
      ['s1', 'left', 250],
      ['s2', null, null],
    ]);
    expect(doc.trials).toHaveLength(2);
    expect(Object.keys(doc.trials[0])).toEqual([...TRIAL_COLUMNS]);
    expect(doc.trials[0]).toMatchObject({ session_id: 's1', response_key: 'space', rt_ms: 250, is_catch: false });
  });

  it("reads a few sessions ahead, yet writes them in the list's order", async () => {
    const many = Array.from({ length: 9 }, (_, i) => mk(`s${i}`, {}));
    let inFlight = 0;
    let most = 0;
    const load = async (id: string) => {
      inFlight++;
      most = Math.max(most, inFlight);
      // Later sessions answer sooner, as a busy native side may.
      await new Promise((r) => setTimeout(r, 10 - Number(id.slice(1))));
      inFlight--;
      return many.find((s) => s.id === id)!;
    };
    const rows = parseCsv(
      text(await studyTrialsCsv(request({ sessions: many.map(({ trials: _, ...s }) => s), load }))),
    );
    expect(rows.slice(1).map((r) => r[0])).toEqual(many.flatMap((s) => [s.id, s.id]));
    expect(most).toBeGreaterThan(1);
    expect(most).toBeLessThanOrEqual(4);
  });

  it('stops when cancelled, and on a failed read with its text', async () => {
    await expect(studyTrialsCsv(request({ cancelled: () => true }))).rejects.toBe(CANCELLED);
    await expect(
      studyJson(
        request({
          load: async () => {
            throw 'session s1';
          },
        }),
      ),
    ).rejects.toBe('session s1');
  });

  describe('written as it is built', () => {
    afterEach(() => {
      vi.unstubAllGlobals();
      delete (globalThis as { window?: unknown }).window;
    });

    /** The native side's save steps, answered after a little while; `refuse` turns a part down. */
    function nativeSaves(refuse?: { part: number; text: string }) {
      const steps: { query: string; body: Uint8Array }[] = [];
      let inFlight = 0;
      let most = 0;
      vi.stubGlobal('fetch', async (url: string, init: { body: Uint8Array }) => {
        const query = url.slice(url.indexOf('?') + 1);
        steps.push({ query, body: init.body });
        inFlight++;
        most = Math.max(most, inFlight);
        await new Promise((r) => setTimeout(r, 2));
        inFlight--;
        const k = Number(query.slice('part='.length));
        const reply = refuse?.part === k ? { ok: false, error: refuse.text } : { ok: true, received: k };
        return { ok: true, json: async () => reply };
      });
      return { steps, most: () => most };
    }

    it('sends the file in parts of one size, the last shorter, in order, one at a time while the next is made', async () => {
      const many = Array.from({ length: 40 }, (_, i) => mk(`s${i}`, {}));
      const req = request({
        sessions: many.map(({ trials: _, ...s }) => s),
        load: async (id) => many.find((s) => s.id === id)!,
      });
      for (const [name, write, whole] of [
        ['trials', (out: StreamedSave) => writeStudyTrialsCsv(req, out), () => studyTrialsCsv(req)],
        ['JSON', (out: StreamedSave) => writeStudyJson(req, out, new Date(0)), () => studyJson(req, new Date(0))],
      ] as const) {
        const native = nativeSaves();
        const sent: number[] = [];
        const out = new StreamedSave('id1', 700, (k) => sent.push(k));
        await write(out);
        const parts = await out.end();
        const bodies = native.steps.map((p) => p.body);
        expect(
          native.steps.map((p) => p.query),
          name,
        ).toEqual(bodies.map((_, i) => `part=${i + 1}`));
        expect(sent, name).toEqual(bodies.map((_, i) => i + 1));
        expect(parts, name).toBe(bodies.length);
        expect(
          bodies.slice(0, -1).every((b) => b.length === 700),
          name,
        ).toBe(true);
        expect(bodies.length, name).toBeGreaterThan(3);
        // Parts went while the file was still being made, never two at once.
        expect(native.most(), name).toBe(1);
        expect(text(Uint8Array.from(bodies.flatMap((b) => Array.from(b)))), name).toBe(text(await whole()));
      }
    });

    it("stops at a refused part with the native side's text, sending nothing after it", async () => {
      const full = 'io error: No space left on device (os error 28)';
      const native = nativeSaves({ part: 2, text: full });
      const many = Array.from({ length: 40 }, (_, i) => mk(`s${i}`, {}));
      const out = new StreamedSave('id1', 300);
      const building = (async () => {
        await writeStudyTrialsCsv(
          request({
            sessions: many.map(({ trials: _, ...s }) => s),
            load: async (id) => many.find((s) => s.id === id)!,
          }),
          out,
        );
        return out.end();
      })();
      await expect(building).rejects.toBe(full);
      expect(native.steps.map((p) => p.query)).toEqual(['part=1', 'part=2']);
    });

    it('asks for the path before anything is read, and a cancelled dialog reads nothing', async () => {
      const sent: string[] = [];
      (globalThis as { window?: unknown }).window = {
        __TESSELLANE__: {
          invoke: async (cmd: string) => {
            sent.push(cmd);
            return null;
          },
          listen: async () => 1,
          unlisten: () => undefined,
          emit: () => undefined,
        },
      };
      const file = { name: 'x.csv', filter: { name: 'CSV', extensions: ['csv'] }, title: 'x' };
      const counted = all.map(({ trials: _, ...s }) => sessionItem({ ...s, summary_json: '{"trials":2000000}' }));
      for (const kind of ['trials', 'summary', 'json'] as const) {
        sent.length = 0;
        await expect(
          exportStudy({
            kind,
            sessions: counted,
            patient: request().patient,
            file,
            signal: new AbortController().signal,
            progress: () => undefined,
          }),
        ).resolves.toBeNull();
        expect(sent, kind).toEqual(['plugin:dialog|save']);
      }
    });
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

describe('the column guide in Help', () => {
  it("explains every trials column once, in the files' order, with the signs of the places", () => {
    expect(TRIAL_COLUMN_GUIDE.map((c) => c.column)).toEqual([...TRIAL_COLUMNS]);
    const note = (c: string) => TRIAL_COLUMN_GUIDE.find((n) => n.column === c)!;
    expect(note('stim_y_deg').meaning).toMatch(/positive is down/i);
    expect(note('stim_x_deg').meaning).toMatch(/positive is to the right/i);
    expect(note('onset_ts_ms').meaning).toMatch(/counted from/);
    // The frame clock's lag is never to be read as the screen's latency.
    expect(note('onset_frame_clock_lag_ms').meaning).toMatch(
      /frame clock.*It is not the screen's latency.*not measured.*Stored .* as onset_delay_ms/,
    );
    for (const c of ['rt_ms', 'onset_ts_ms', 'foreperiod_ms']) expect(note(c).unit).toBe('ms');
  });
});

describe('long loops over the sessions', () => {
  it("let the page's events through once their time is up, and not before", async () => {
    const ran: string[] = [];
    setTimeout(() => ran.push('timer'), 0);
    expect(breather(60_000)()).toBeUndefined();
    const pause = breather(0)();
    expect(pause).toBeInstanceOf(Promise);
    await pause;
    expect(ran).toEqual(['timer']);
  });
});

describe('the arguments a worker posts for a large file', () => {
  const text = (parts: Uint8Array[]) => new TextDecoder().decode(Uint8Array.from(parts.flatMap((p) => Array.from(p))));

  it('are the JSON of the path and every byte in parts of one size, the last shorter, as many as the length says', () => {
    const bytes = new Uint8Array(600).map((_, i) => (i * 7) % 256);
    const path = '/home/ana/Études "2026"/study_Ż-17.csv';
    // Parts shorter than the text's head, a number's digits, and one part for the whole text.
    for (const size of [1, 3, 7, 64, 100_000]) {
      const parts = [...saveFileParts(path, bytes, size)];
      const length = saveFileBodyLength(path, bytes);
      expect(parts.length, `parts of ${size}`).toBe(Math.ceil(length / size));
      expect(
        parts.slice(0, -1).every((p) => p.length === size),
        `parts of ${size}`,
      ).toBe(true);
      expect(parts.reduce((n, p) => n + p.length, 0)).toBe(length);
      expect(JSON.parse(text(parts))).toEqual({ path, contents: Array.from(bytes) });
    }
  });

  it("hold an empty file and a part that ends exactly at the text's end", () => {
    expect(JSON.parse(text([...saveFileParts('x', new Uint8Array(0), 5)]))).toEqual({ path: 'x', contents: [] });
    const whole = saveFileBodyLength('xy', Uint8Array.of(1, 2));
    const parts = [...saveFileParts('xy', Uint8Array.of(1, 2), whole / 2)];
    expect(parts.map((p) => p.length)).toEqual([whole / 2, whole / 2]);
    expect(JSON.parse(text(parts))).toEqual({ path: 'xy', contents: [1, 2] });
  });
});
