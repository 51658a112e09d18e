import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CallWatch } from '../../src/api/calls';
import { TestEngine, type EngineOptions } from '../../src/procedures/engine';
import { goOnKey, requeue } from '../../src/procedures/pause';
import { SETTLE_MS, stageChange, watchSettle } from '../../src/procedures/stage';
import type { TrialPlan } from '../../src/procedures/sequence';

const plan = (index: number, practice = false): TrialPlan => ({
  index,
  practice,
  is_catch: false,
  foreperiod_ms: 40,
  response_window_ms: 60,
  stimulus: { x_deg: 0, y_deg: 0, size_deg: 1, color: '#fff' },
});
const names = (q: TrialPlan[]) => q.map((p) => `${p.practice ? 'p' : ''}${p.index}`);

describe('a paused trial goes back to the end of its own block', () => {
  it.each([
    ['a stored trial, after the other stored ones', [plan(3), plan(4)], plan(2), ['3', '4', '2']],
    [
      'a practice trial, before the stored ones',
      [plan(1, true), plan(0), plan(1)],
      plan(0, true),
      ['p1', 'p0', '0', '1'],
    ],
    ['the last practice trial, still before the stored ones', [plan(0), plan(1)], plan(1, true), ['p1', '0', '1']],
    ['the last stored trial', [], plan(7), ['7']],
  ])('%s', (_, queue, p, want) => {
    requeue(queue, p);
    expect(names(queue)).toEqual(want);
  });

  it('the examiner goes on with a key no response key is', () => {
    expect(goOnKey([' '])).toBe('Enter');
    expect(goOnKey(['f', 'j'])).toBe('Enter');
    expect(goOnKey(['Enter', ' '])).toBe('Insert');
  });
});

describe('a change of the stage', () => {
  const st = (w: number, h: number, fullscreen = false, dpr = 1) => ({
    width_px: w,
    height_px: h,
    fullscreen,
    device_pixel_ratio: dpr,
  });
  it.each([
    [st(1920, 1080, true), st(1920, 1080, true), null],
    [st(1920, 1080, true), st(1280, 720), 'The window left full screen during the run (now 1280 × 720 px).'],
    [st(1280, 720), st(1920, 1080, true), 'The window went full screen during the run (now 1920 × 1080 px).'],
    [st(1280, 720), st(1000, 700), 'The window changed size during the run, from 1280 × 720 px to 1000 × 700 px.'],
    [st(1280, 720), st(1280, 720, false, 2), 'The window moved to a screen of another pixel density during the run.'],
  ])('%j → %j', (a, b, want) => expect(stageChange(a, b)).toBe(want));
});

// A stage without a screen: frames every 10 ms from a timer, a canvas that draws nothing.
describe('the engine pauses when disturbed', () => {
  const g = globalThis as Record<string, unknown>;
  beforeEach(() => {
    g.window = Object.assign(new EventTarget(), { devicePixelRatio: 1 });
    g.requestAnimationFrame = (f: (t: number) => void) =>
      setTimeout(() => f(performance.now()), 10) as unknown as number;
    g.cancelAnimationFrame = (id: number) => clearTimeout(id);
  });
  afterEach(() => {
    for (const k of ['window', 'requestAnimationFrame', 'cancelAnimationFrame']) delete g[k];
  });
  const canvas = () => {
    const ctx = new Proxy(
      {},
      { get: (_, k) => (k === 'measureText' ? () => ({ width: 10 }) : () => undefined), set: () => true },
    );
    return {
      clientWidth: 800,
      clientHeight: 600,
      width: 0,
      height: 0,
      getContext: () => ctx,
      addEventListener() {},
      removeEventListener() {},
    } as unknown as HTMLCanvasElement;
  };
  const engineWith = (plans: TrialPlan[], o: Partial<EngineOptions>) =>
    new TestEngine({
      canvas: canvas(),
      testType: 'central_rt',
      plans,
      calibration: { px_per_mm: 4, viewing_distance_mm: 500, px_per_deg: 30 } as never,
      refreshMs: 10,
      minRtMs: 100,
      sessionId: 's',
      responseKeys: [' '],
      ...o,
    });

  it('re-runs the trial under way at the end of its block and keeps the pause', async () => {
    let engine: TestEngine;
    const asked: number[][] = [];
    engine = engineWith([plan(0, true), plan(0), plan(1), plan(2)], {
      onOnset: (p) => {
        if (!p.practice && p.index === 1 && asked.length === 0)
          engine.pause({ kind: 'focus', reason: 'Another window took the focus.' });
      },
      onPause: async (_, remaining) => {
        asked.push(remaining.map((p) => p.index));
        return { go: true };
      },
    });
    const r = await engine.run();
    expect(r.status).toBe('completed');
    expect(r.trials.map((t) => t.trial_index)).toEqual([0, 2, 1]);
    expect(r.trials.every((t) => t.outcome === 'miss')).toBe(true);
    expect(asked).toEqual([[2, 1]]);
    expect(r.interruptions).toHaveLength(1);
    expect(r.interruptions[0]).toMatchObject({
      kind: 'focus',
      reason: 'Another window took the focus.',
      trial_index: 1,
      practice: false,
      outcome: 'went_on',
    });
    expect(r.interruptions[0].duration_ms).toBeGreaterThanOrEqual(0);
    expect(Number.isNaN(Date.parse(r.interruptions[0].at))).toBe(false);
    expect(r.stopReason).toBeUndefined();
    const extra = JSON.parse(r.trials[0].extra_json as string);
    expect(typeof extra.onset_delay_ms).toBe('number');
    expect(Number.isInteger(extra.window_frame_drops)).toBe(true);
  });

  it('a change seen on a frame pauses too, and stopping aborts with the reason', async () => {
    let changed = false;
    const engine = engineWith([plan(0), plan(1), plan(2)], {
      onOnset: (p) => {
        if (p.index === 1) changed = true;
      },
      watch: () => (changed ? { kind: 'stage', reason: 'The window changed size.' } : null),
      onPause: async () => ({ go: false, why: 'Two locations do not fit.' }),
    });
    const r = await engine.run();
    expect(r.status).toBe('aborted');
    expect(r.trials.map((t) => t.trial_index)).toEqual([0]);
    expect(r.stopReason).toBe('Two locations do not fit.');
    expect(r.interruptions).toMatchObject([
      { kind: 'stage', trial_index: 1, outcome: 'stopped', stop_reason: 'Two locations do not fit.' },
    ]);
  });
});

// The same stage on a fake clock: frames every 10 ms unless a case stops them, and calls to the
// native side that answer when a case says.
describe('the engine waits for the native side and pauses when it stalls', () => {
  const g = globalThis as Record<string, unknown>;
  let frameGap = 10;
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance', 'Date'] });
    frameGap = 10;
    g.window = Object.assign(new EventTarget(), { devicePixelRatio: 1 });
    g.requestAnimationFrame = (f: (t: number) => void) =>
      setTimeout(() => f(performance.now()), frameGap) as unknown as number;
    g.cancelAnimationFrame = (id: number) => clearTimeout(id);
  });
  afterEach(() => {
    vi.useRealTimers();
    for (const k of ['window', 'requestAnimationFrame', 'cancelAnimationFrame']) delete g[k];
  });
  const canvas = () => {
    const ctx = new Proxy(
      {},
      { get: (_, k) => (k === 'measureText' ? () => ({ width: 10 }) : () => undefined), set: () => true },
    );
    return {
      clientWidth: 800,
      clientHeight: 600,
      width: 0,
      height: 0,
      getContext: () => ctx,
      addEventListener() {},
      removeEventListener() {},
    } as unknown as HTMLCanvasElement;
  };
  /** A call that the native side answers after `ms`. */
  const lateCall = (calls: CallWatch, ms: number) => {
    const answered = calls.began();
    setTimeout(answered, ms);
  };

  it.each([
    {
      name: 'a journal write after a trial that answers after 1 s: the next trial waits, then the run pauses with no trial under way',
      onTrial: (calls: CallWatch, stored: number) => {
        if (stored === 1) lateCall(calls, 1000);
      },
      onOnset: () => {},
      want: {
        indices: [0, 1, 2],
        trial_index: null,
        lasted: 1000,
        reason: /^The program did not answer for 3\d\d ms during the run/,
      },
    },
    {
      name: 'a call that answers after 1 s while a response is awaited: the trial under way runs again',
      onTrial: () => {},
      onOnset: (calls: CallWatch, index: number, first: boolean) => {
        if (index === 1 && first) lateCall(calls, 1000);
      },
      want: {
        indices: [0, 2, 1],
        trial_index: 1,
        lasted: 1000,
        reason: /^The program did not answer for \d+ ms during the run/,
      },
    },
    {
      // The window stopped drawing while nothing was asked of the native side: seen only afterwards.
      name: 'frames that stop for 500 ms while a response is awaited: the trial under way runs again',
      onTrial: () => {},
      onOnset: (_: CallWatch, index: number, first: boolean) => {
        if (index === 1 && first) frameGap = 500;
      },
      want: {
        indices: [0, 2, 1],
        trial_index: 1,
        lasted: 500,
        reason: /^The window drew no new frame for 5\d\d ms during a trial/,
      },
    },
  ])('$name', async ({ onTrial, onOnset, want }) => {
    const calls = new CallWatch();
    const shownWhileWaiting: number[] = [];
    let gaveUp = false;
    const engine: TestEngine = new TestEngine({
      canvas: canvas(),
      testType: 'central_rt',
      plans: [plan(0), plan(1), plan(2)],
      calibration: { px_per_mm: 4, viewing_distance_mm: 500, px_per_deg: 30 } as never,
      refreshMs: 10,
      minRtMs: 100,
      sessionId: 's',
      responseKeys: [' '],
      calls,
      onTrial: (stored) => onTrial(calls, stored.length),
      onOnset: (p) => {
        if (calls.waiting() > 20) shownWhileWaiting.push(p.index);
        onOnset(calls, p.index, engine.interruptions.length === 0);
      },
      onPause: async () => {
        // The examiner goes on once the call has its answer.
        while (calls.underWay()) await new Promise((r) => setTimeout(r, 50));
        frameGap = 10;
        return { go: true };
      },
    });
    const run = engine.run().finally(() => {
      gaveUp = true;
    });
    while (!gaveUp) await vi.advanceTimersByTimeAsync(100);
    const r = await run;
    expect(r.status).toBe('completed');
    expect(r.trials.map((t) => t.trial_index)).toEqual(want.indices);
    expect(shownWhileWaiting).toEqual([]);
    expect(r.interruptions).toHaveLength(1);
    expect(r.interruptions[0]).toMatchObject({ kind: 'stall', trial_index: want.trial_index, outcome: 'went_on' });
    expect(r.interruptions[0].reason).toMatch(want.reason);
    // Counted from when the stall began, not from when it was seen.
    expect(r.interruptions[0].duration_ms).toBeGreaterThanOrEqual(want.lasted);
  });

  it('a call under way for more than two frames holds the stimulus back until it is answered', async () => {
    const calls = new CallWatch();
    const onsets: number[] = [];
    let began = 0;
    let done = false;
    const engine = new TestEngine({
      canvas: canvas(),
      testType: 'central_rt',
      plans: [plan(0)],
      calibration: { px_per_mm: 4, viewing_distance_mm: 500, px_per_deg: 30 } as never,
      refreshMs: 10,
      minRtMs: 100,
      sessionId: 's',
      responseKeys: [' '],
      calls,
      // A call begun at the trial's start, answered well after the stimulus was due (40 ms) but within the limit.
      onTrialStart: () => {
        began = performance.now();
        lateCall(calls, 150);
      },
      onOnset: (_, ts) => onsets.push(ts - began),
    });
    const run = engine.run().finally(() => {
      done = true;
    });
    while (!done) await vi.advanceTimersByTimeAsync(50);
    const r = await run;
    expect(onsets).toHaveLength(1);
    expect(onsets[0]).toBeGreaterThanOrEqual(150);
    expect(r.interruptions).toEqual([]);
    expect(JSON.parse(r.trials[0].extra_json as string).onset_delay_ms).toBeGreaterThanOrEqual(110);
  });

  it('a cause that comes while the run is paused joins that pause', async () => {
    let engine: TestEngine;
    let done = false;
    engine = new TestEngine({
      canvas: canvas(),
      testType: 'central_rt',
      plans: [plan(0), plan(1)],
      calibration: { px_per_mm: 4, viewing_distance_mm: 500, px_per_deg: 30 } as never,
      refreshMs: 10,
      minRtMs: 100,
      sessionId: 's',
      responseKeys: [' '],
      onOnset: (p) => {
        if (p.index === 0 && engine.interruptions.length === 0)
          engine.pause({ kind: 'focus', reason: 'Another window took the focus.' });
      },
      onPause: async (_, __, causes) => {
        engine.pause({ kind: 'stage', reason: 'The window changed size.' });
        engine.pause({ kind: 'focus', reason: 'Another window took the focus.' });
        expect(causes.text).toBe('Another window took the focus. The window changed size.');
        return { go: true };
      },
    });
    const run = engine.run().finally(() => {
      done = true;
    });
    while (!done) await vi.advanceTimersByTimeAsync(50);
    const r = await run;
    expect(r.interruptions.map((i) => [i.kind, i.reason])).toEqual([
      ['focus', 'Another window took the focus. The window changed size.'],
    ]);
  });
});

describe('a stage is checked once it keeps one size', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'performance'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    // A size the window was asked for but does not keep: it goes back to its least size.
    {
      name: 'a size passed through is never told',
      sizes: [
        [0, 1400],
        [10, 700],
        [60, 1024],
      ],
      want: [1024],
      settledAt: 60 + SETTLE_MS,
    },
    {
      name: 'a size kept is told once',
      sizes: [
        [0, 1400],
        [10, 1300],
      ],
      want: [1300],
      settledAt: 10 + SETTLE_MS,
    },
    { name: 'the size checked before, unchanged, is settled at once', sizes: [[0, 1400]], want: [], settledAt: 0 },
  ])('$name', async ({ sizes, want, settledAt }) => {
    let width = 1400;
    const told: number[] = [];
    const start = performance.now();
    const watch = watchSettle(
      () => width,
      (a, b) => a === b,
      1400,
      (w) => told.push(w),
    );
    let settledFrom: number | null = watch.settled ? 0 : null;
    for (let t = 0; t <= 1000; t += 10) {
      const change = sizes.find(([at]) => at === t);
      if (change) width = change[1];
      await vi.advanceTimersByTimeAsync(10);
      if (watch.settled && settledFrom === null) settledFrom = performance.now() - start;
      if (!watch.settled) settledFrom = null;
    }
    watch.stop();
    expect(told).toEqual(want);
    expect(settledFrom).toBeGreaterThanOrEqual(settledAt);
    expect(settledFrom).toBeLessThan(settledAt + 100);
  });
});
