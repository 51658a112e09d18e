import { afterEach, describe, expect, it, vi } from 'vitest';
import type { TrialRecord } from '../../src/procedures/engine';
import { JOURNAL_KEY, RETRY_MS, TrialJournal, parseJournal } from '../../src/procedures/journal';
import {
  answersEveryPlannedTrial,
  emptyLeftovers,
  findJournalled,
  storeInterrupted,
  type Interrupted,
} from '../../src/procedures/recovery';
import type { Invoke } from '../../src/api/bridge';
import { trial as storedTrial } from '../unit/fixtures';
import type { Session } from '../../src/api/types';
import { disturbed, interruptionsSummary, readRun, runQualityCells } from '../../src/procedures/runquality';

const storeAsAborted = (invoke: Invoke, j: TrialJournal, item: Interrupted) =>
  storeInterrupted(invoke, j, item, 'aborted');

function trial(session: string, index: number): TrialRecord {
  const stored = storedTrial(index, {
    session_id: session,
    stim_json: '{"x_deg":0,"y_deg":0}',
    onset_ts_ms: 1000 + index,
    rt_ms: 250 + index,
    extra_json: '{}',
  });
  return { ...stored, id: null, outcome: 'hit' };
}

/** A bridge whose settings live in a map; each call can be held until released. */
function fakeBridge(
  initial: string | null = null,
  sessions: { id: string; status: string; started_at?: string }[] = [],
) {
  const settings = new Map<string, string>();
  if (initial !== null) settings.set(JOURNAL_KEY, initial);
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const held: (() => void)[] = [];
  let hold = false;
  let failNext: string | null = null;
  const invoke = async <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    calls.push({ cmd, args });
    if (hold) await new Promise<void>((r) => held.push(r));
    if (failNext && cmd === failNext) {
      failNext = null;
      throw 'database error: disk I/O error';
    }
    switch (cmd) {
      case 'get_setting':
        return (settings.get(args.key as string) ?? null) as T;
      case 'set_setting':
        settings.set(args.key as string, args.valueJson as string);
        return null as T;
      case 'get_session_with_trials': {
        const found = sessions.find((s) => s.id === args.id);
        if (!found) throw `session ${args.id as string}`;
        return {
          started_at: '',
          test_type: 'central_rt',
          protocol_snapshot_json: '{}',
          rng_seed: 1,
          environment_json: null,
          trials: [],
          ...found,
        } as T;
      }
      case 'complete_session':
        return { id: args.sessionId, status: args.status } as T;
      case 'reset_settings':
        settings.clear();
        return null as T;
      default:
        return null as T;
    }
  };
  return {
    invoke,
    calls,
    stored: () => settings.get(JOURNAL_KEY) ?? null,
    writes: () => calls.filter((c) => c.cmd === 'set_setting').map((c) => c.args.valueJson as string),
    holdCalls: (on: boolean) => {
      hold = on;
    },
    release: () => held.splice(0).forEach((r) => r()),
    failNext: (cmd: string) => {
      failNext = cmd;
    },
  };
}

describe('trial journal', () => {
  it('sends one write at a time and then the latest state, never an older one after a newer', async () => {
    const b = fakeBridge();
    const j = new TrialJournal(b.invoke);
    await j.load();
    b.holdCalls(true);
    void j.keep('s1', 'central_rt', [trial('s1', 0)]);
    void j.keep('s1', 'central_rt', [trial('s1', 0), trial('s1', 1)]);
    void j.keep('s1', 'central_rt', [trial('s1', 0), trial('s1', 1), trial('s1', 2)]);
    expect(b.writes()).toHaveLength(1);
    b.holdCalls(false);
    b.release();
    await j.settled();
    const writes = b.writes().map((w) => parseJournal(w).s1.trials.length);
    expect(writes).toEqual([1, 3]);
    expect(parseJournal(b.stored()).s1.trials.map((t) => t.trial_index)).toEqual([0, 1, 2]);
  });

  it('keeps the entries of other sessions and stores an emptied journal as null', async () => {
    const other = JSON.stringify({
      version: 1,
      sessions: { old: { test_type: 'choice_rt', trials: [trial('old', 0)], saved_at: '' } },
    });
    const b = fakeBridge(other);
    const j = new TrialJournal(b.invoke);
    await j.load();
    await j.keep('s1', 'central_rt', [trial('s1', 0)]);
    expect(Object.keys(parseJournal(b.stored())).sort()).toEqual(['old', 's1']);
    await j.drop('s1');
    expect(Object.keys(parseJournal(b.stored()))).toEqual(['old']);
    await j.drop('old');
    expect(b.stored()).toBe('null');
    const count = b.writes().length;
    await j.drop('never-there');
    expect(b.writes()).toHaveLength(count);
  });

  it('a failed write is reported and the next change stores everything', async () => {
    const b = fakeBridge();
    const j = new TrialJournal(b.invoke);
    await j.load();
    b.failNext('set_setting');
    await j.keep('s1', 'central_rt', [trial('s1', 0)]);
    expect(j.lastFailure).toBe('database error: disk I/O error');
    expect(b.stored()).toBeNull();
    await j.keep('s1', 'central_rt', [trial('s1', 0), trial('s1', 1)]);
    expect(j.lastFailure).toBeNull();
    expect(parseJournal(b.stored()).s1.trials).toHaveLength(2);
  });

  it.each([
    ['not JSON', '{"version":1,'],
    ['null', 'null'],
    ['no sessions', '{"version":1}'],
    ['sessions not an object', '{"sessions":3}'],
  ])('reads %s as an empty journal', (_, text) => {
    expect(parseJournal(text)).toEqual({});
  });

  it('leaves out entries it cannot use and keeps the rest; the test type is not needed', () => {
    const text = JSON.stringify({
      sessions: {
        a: { test_type: 'central_rt', trials: [] },
        b: { trials: [] },
        c: 'x',
        d: { test_type: 'central_rt' },
      },
    });
    expect(Object.keys(parseJournal(text))).toEqual(['a', 'b']);
  });

  it('leaves out each journalled trial that is not a trial, and says why', () => {
    const good = trial('s1', 0);
    const bad: [string, unknown][] = [
      ['not an object', 'undefined'],
      ['no session_id text', { ...good, session_id: undefined, trial_index: 1 }],
      ['no trial_index', { ...good, trial_index: -1 }],
      ['is_catch is not true or false', { ...good, trial_index: 2, is_catch: 0 }],
      ['stim_json is not JSON text', { ...good, trial_index: 3, stim_json: undefined }],
      ['stim_json is not JSON text', { ...good, trial_index: 4, stim_json: 'undefined' }],
      ['rt_ms is not a number', { ...good, trial_index: 5, rt_ms: '250' }],
      ['the outcome is not one a trial can have', { ...good, trial_index: 6, outcome: 'bogus' }],
      ['frame_drops is not a count', { ...good, trial_index: 7, frame_drops: 1.5 }],
      ['extra_json is not JSON text', { ...good, trial_index: 8, extra_json: '{' }],
      ['trial_index 0 comes twice', { ...good, rt_ms: 999 }],
    ];
    const told: [string, number, string][] = [];
    const text = JSON.stringify({
      sessions: {
        s1: {
          test_type: 'central_rt',
          trials: [good, ...bad.map(([, t]) => t), { ...trial('s1', 9), onset_ts_ms: null }],
        },
      },
    });
    const entry = parseJournal(text, (id, i, why) => told.push([id, i, why])).s1;
    expect(entry.trials.map((t) => [t.trial_index, t.rt_ms])).toEqual([
      [0, 250],
      [9, 259],
    ]);
    expect(told).toEqual(bad.map(([why], i) => ['s1', i + 1, why]));
  });

  it('a failed write is tried again soon without another trial, until one succeeds', async () => {
    vi.useFakeTimers();
    const b = fakeBridge();
    const j = new TrialJournal(b.invoke);
    await j.load();
    b.failNext('set_setting');
    await j.keep('s1', 'central_rt', [trial('s1', 0)]);
    expect(j.lastFailure).not.toBeNull();
    expect([j.behind('s1'), j.current]).toEqual([1, false]);
    // The next answer's write fails too; it is still two behind, and tried again once.
    b.failNext('set_setting');
    await j.keep('s1', 'central_rt', [trial('s1', 0), trial('s1', 1)]);
    expect(j.behind('s1')).toBe(2);
    const before = b.writes().length;
    await vi.advanceTimersByTimeAsync(RETRY_MS - 10);
    expect(b.writes()).toHaveLength(before);
    await vi.advanceTimersByTimeAsync(20);
    await j.settled();
    expect(b.writes()).toHaveLength(before + 1);
    expect(parseJournal(b.stored()).s1.trials).toHaveLength(2);
    expect([j.behind('s1'), j.lastFailure, j.current]).toEqual([0, null, true]);
    // Nothing more is sent once it is stored.
    await vi.advanceTimersByTimeAsync(5 * RETRY_MS);
    expect(b.writes()).toHaveLength(before + 1);
  });

  it('writes the whole journal back after the settings were reset', async () => {
    const b = fakeBridge();
    const j = new TrialJournal(b.invoke);
    await j.load();
    await j.keep('s1', 'central_rt', [trial('s1', 0), trial('s1', 1)]);
    await b.invoke('reset_settings');
    expect(b.stored()).toBeNull();
    await j.rewrite();
    expect(parseJournal(b.stored()).s1.trials).toHaveLength(2);
  });
});

afterEach(() => {
  vi.useRealTimers();
});

describe('recovery at start', () => {
  const journalOf = (...ids: string[]) =>
    JSON.stringify({
      version: 1,
      sessions: Object.fromEntries(
        ids.map((id) => [id, { test_type: 'central_rt', trials: [trial(id, 0), trial(id, 1)], saved_at: '' }]),
      ),
    });

  it('offers only sessions still in progress, and drops the entries of sessions gone or final', async () => {
    const b = fakeBridge(journalOf('running', 'done', 'gone'), [
      { id: 'running', status: 'in_progress' },
      { id: 'done', status: 'completed' },
    ]);
    const j = new TrialJournal(b.invoke);
    const found = await findJournalled(b.invoke, j);
    expect(found.map((f) => [f.session.id, f.trials.length])).toEqual([['running', 2]]);
    expect(Object.keys(parseJournal(b.stored()))).toEqual(['running']);
  });

  it('stores the journalled trials as an aborted session, and keeps them when that fails', async () => {
    const b = fakeBridge(journalOf('running'), [{ id: 'running', status: 'in_progress' }]);
    const j = new TrialJournal(b.invoke);
    const [item] = await findJournalled(b.invoke, j);
    b.failNext('complete_session');
    await expect(storeAsAborted(b.invoke, j, item)).rejects.toBe('database error: disk I/O error');
    expect(Object.keys(parseJournal(b.stored()))).toEqual(['running']);

    await storeAsAborted(b.invoke, j, item);
    const complete = b.calls.filter((c) => c.cmd === 'complete_session').at(-1)!.args;
    expect(complete.status).toBe('aborted');
    expect((complete.trials as TrialRecord[]).map((t) => t.trial_index)).toEqual([0, 1]);
    expect(JSON.parse(complete.summaryJson as string).counts.hit).toBe(2);
    expect(b.stored()).toBe('null');
  });
  const session = (over: Partial<Session> = {}): Session => ({
    id: 'running',
    patient_id: 'p',
    protocol_id: null,
    test_type: 'central_rt',
    session_label: 'pre',
    rng_seed: 7,
    protocol_snapshot_json: JSON.stringify({
      name: 'Short',
      params: { trials: 3, practice_trials: 2, catch_ratio: 0 },
    }),
    started_at: '2026-01-01T10:00:00+00:00',
    completed_at: null,
    status: 'in_progress',
    calibration_json: '{}',
    environment_json: null,
    summary_json: null,
    readiness_json: null,
    ...over,
  });

  it.each([
    ['every planned trial', [0, 1, 2], true],
    ['in another order', [2, 0, 1], true],
    ['one short', [0, 1], false],
    ['one not in the plan', [0, 1, 3], false],
    ['none', [], false],
  ])('a run with %s answered is offered as completed: %s', (_, indices, all) => {
    expect(
      answersEveryPlannedTrial(
        session(),
        indices.map((i) => trial('running', i)),
      ),
    ).toBe(all);
  });

  it("stores as completed only a run answered to the end, scored by the session's own test type", async () => {
    const text = JSON.stringify({
      version: 1,
      sessions: { running: { test_type: 'bogus', trials: [0, 1, 2].map((i) => trial('running', i)), saved_at: '' } },
    });
    const b = fakeBridge(text, [session()]);
    const j = new TrialJournal(b.invoke);
    const [item] = await findJournalled(b.invoke, j);
    expect(item.answeredAll).toBe(true);
    await storeInterrupted(b.invoke, j, item, 'completed');
    const complete = b.calls.find((c) => c.cmd === 'complete_session')!.args;
    expect(complete.status).toBe('completed');
    expect(JSON.parse(complete.summaryJson as string).test_type).toBe('central_rt');
    await expect(storeInterrupted(b.invoke, j, { ...item, answeredAll: false }, 'completed')).rejects.toThrow(
      'not every planned trial',
    );
  });

  describe('a recovered run keeps its conditions and says it was recovered', () => {
    const went = {
      kind: 'focus',
      reason: 'Another window took the focus during the run.',
      at: '2026-01-01T10:01:00.000Z',
      duration_ms: 4200,
      trial_index: 1,
      practice: false,
      outcome: 'went_on',
    };
    const timed = (id: string, i: number, delay: number) => ({
      ...trial(id, i),
      extra_json: JSON.stringify({ onset_delay_ms: delay }),
    });
    const entry = (run: unknown) =>
      JSON.stringify({
        version: 1,
        sessions: {
          running: {
            test_type: 'central_rt',
            trials: [timed('running', 0, 2), timed('running', 1, 20)],
            saved_at: '2026-01-01T10:02:00.000Z',
            ...(run ? { run } : {}),
          },
        },
      });
    const stored = async (text: string, found?: 'start-up dialog' | 'session page') => {
      const b = fakeBridge(text, [session({ environment_json: JSON.stringify({ refresh_interval_ms: 16.7 }) })]);
      const j = new TrialJournal(b.invoke);
      const [item] = await findJournalled(b.invoke, j);
      await storeInterrupted(b.invoke, j, item, 'aborted', found);
      const summaryJson = b.calls.find((c) => c.cmd === 'complete_session')!.args.summaryJson as string;
      return { summary: JSON.parse(summaryJson), run: readRun(summaryJson) };
    };
    const timing = {
      refresh_ms: 16.7,
      recorded: true,
      onsets: 2,
      late_onsets: 1,
      worst_onset_delay_ms: 20,
      flagged: true,
      trials_with_drops: [],
      onset_or_window_drops: [],
    };

    it.each([
      ['a pause that went on', { interruptions: [went], paused: null, timing }, [went]],
      [
        'cut off during a pause',
        {
          interruptions: [went],
          paused: { kind: 'hidden', reason: 'The test was hidden during the run.', at: '2026-01-01T10:01:59.000Z' },
          timing,
        },
        [
          went,
          {
            kind: 'hidden',
            reason: 'The test was hidden during the run.',
            at: '2026-01-01T10:01:59.000Z',
            duration_ms: null,
            trial_index: null,
            practice: false,
            outcome: 'stopped',
            stop_reason: 'The run was cut off during this pause.',
          },
        ],
      ],
    ])('%s', async (_, run, interruptions) => {
      const { summary, run: read } = await stored(entry(run), 'session page');
      expect(summary.interruptions).toEqual(interruptions);
      expect(summary.timing).toEqual(timing);
      expect(summary.recovered).toMatchObject({
        last_kept_at: '2026-01-01T10:02:00.000Z',
        found: 'session page',
        conditions_kept: true,
      });
      expect(Number.isNaN(Date.parse(summary.recovered.stored_at))).toBe(false);
      expect(interruptionsSummary(read)).toMatch(/^paused /);
      expect(disturbed(read, summary.timing)).toBe(true);
    });

    it('from a journal written before it kept them: timing from the trials, the pauses said to be unknown', async () => {
      const { summary, run } = await stored(entry(null));
      expect(summary.interruptions).toBeUndefined();
      expect(summary.timing).toMatchObject({ refresh_ms: 16.7, onsets: 2, late_onsets: 1, flagged: true });
      expect(summary.recovered).toMatchObject({ found: 'start-up dialog', conditions_kept: false });
      expect(interruptionsSummary(run)).toBe(
        'not recorded: the run was cut off, and its journal did not keep its pauses',
      );
    });

    it('an undisturbed run that was cut off is never read as one that went as planned', async () => {
      const { summary, run } = await stored(
        entry({ interruptions: [], paused: null, timing: { ...timing, late_onsets: 0, flagged: false } }),
      );
      expect(interruptionsSummary(run)).toBe('none until the run was cut off');
      expect(disturbed(run, summary.timing)).toBe(true);
      const cells = runQualityCells(summary);
      expect([cells.get('recovered'), cells.get('interruptions')]).toEqual([true, 0]);
      expect(cells.get('recovered_detail')).toMatch(
        /^the run was cut off after .*; found in the interrupted-tests dialog at start and stored /,
      );
    });
  });

  it('keeps an entry when its session cannot be read, and drops it only when the session is not there', async () => {
    const b = fakeBridge(journalOf('running', 'gone'), [session()]);
    const j = new TrialJournal(b.invoke);
    b.failNext('get_session_with_trials');
    await expect(findJournalled(b.invoke, j)).rejects.toBe('database error: disk I/O error');
    expect(Object.keys(parseJournal(b.stored())).sort()).toEqual(['gone', 'running']);
    expect((await findJournalled(b.invoke, j)).map((f) => f.session.id)).toEqual(['running']);
    expect(Object.keys(parseJournal(b.stored()))).toEqual(['running']);
  });

  it('sessions in progress with nothing journalled are left over, unless this page runs them', () => {
    const list = [
      { id: 'a', status: 'in_progress' },
      { id: 'b', status: 'in_progress' },
      { id: 'c', status: 'completed' },
      { id: 'd', status: 'in_progress' },
    ];
    expect(emptyLeftovers(list, new Set(['b']), new Set(['d'])).map((s) => s.id)).toEqual(['a']);
  });
});
