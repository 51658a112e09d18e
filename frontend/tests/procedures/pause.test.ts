import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { TestEngine, type EngineOptions } from '../../src/procedures/engine';
import { goOnKey, requeue } from '../../src/procedures/pause';
import { stageChange } from '../../src/procedures/stage';
import type { TrialPlan } from '../../src/procedures/sequence';

const plan = (index: number, practice = false): TrialPlan => ({
  index, practice, is_catch: false, foreperiod_ms: 40, response_window_ms: 60,
  stimulus: { x_deg: 0, y_deg: 0, size_deg: 1, color: '#fff' },
});
const names = (q: TrialPlan[]) => q.map((p) => `${p.practice ? 'p' : ''}${p.index}`);

describe('a paused trial goes back to the end of its own block', () => {
  it.each([
    ['a stored trial, after the other stored ones', [plan(3), plan(4)], plan(2), ['3', '4', '2']],
    ['a practice trial, before the stored ones', [plan(1, true), plan(0), plan(1)], plan(0, true), ['p1', 'p0', '0', '1']],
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
  const st = (w: number, h: number, fullscreen = false, dpr = 1) => ({ width_px: w, height_px: h, fullscreen, device_pixel_ratio: dpr });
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
    g.requestAnimationFrame = (f: (t: number) => void) => setTimeout(() => f(performance.now()), 10) as unknown as number;
    g.cancelAnimationFrame = (id: number) => clearTimeout(id);
  });
  afterEach(() => {
    for (const k of ['window', 'requestAnimationFrame', 'cancelAnimationFrame']) delete g[k];
  });
  const canvas = () => {
    const ctx = new Proxy({}, { get: (_, k) => (k === 'measureText' ? () => ({ width: 10 }) : () => undefined), set: () => true });
    return { clientWidth: 800, clientHeight: 600, width: 0, height: 0, getContext: () => ctx, addEventListener() {}, removeEventListener() {} } as unknown as HTMLCanvasElement;
  };
  const engineWith = (plans: TrialPlan[], o: Partial<EngineOptions>) => new TestEngine({
    canvas: canvas(), testType: 'central_rt', plans, calibration: { px_per_mm: 4, viewing_distance_mm: 500, px_per_deg: 30 } as never,
    refreshMs: 10, minRtMs: 100, sessionId: 's', responseKeys: [' '], ...o,
  });

  it('re-runs the trial under way at the end of its block and keeps the pause', async () => {
    let engine: TestEngine;
    const asked: number[][] = [];
    engine = engineWith([plan(0, true), plan(0), plan(1), plan(2)], {
      onOnset: (p) => { if (!p.practice && p.index === 1 && asked.length === 0) engine.pause({ kind: 'focus', reason: 'Another window took the focus.' }); },
      onPause: async (_, remaining) => { asked.push(remaining.map((p) => p.index)); return { go: true }; },
    });
    const r = await engine.run();
    expect(r.status).toBe('completed');
    expect(r.trials.map((t) => t.trial_index)).toEqual([0, 2, 1]);
    expect(r.trials.every((t) => t.outcome === 'miss')).toBe(true);
    expect(asked).toEqual([[2, 1]]);
    expect(r.interruptions).toHaveLength(1);
    expect(r.interruptions[0]).toMatchObject({ kind: 'focus', reason: 'Another window took the focus.', trial_index: 1, practice: false, outcome: 'went_on' });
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
      onOnset: (p) => { if (p.index === 1) changed = true; },
      watch: () => (changed ? { kind: 'stage', reason: 'The window changed size.' } : null),
      onPause: async () => ({ go: false, why: 'Two locations do not fit.' }),
    });
    const r = await engine.run();
    expect(r.status).toBe('aborted');
    expect(r.trials.map((t) => t.trial_index)).toEqual([0]);
    expect(r.stopReason).toBe('Two locations do not fit.');
    expect(r.interruptions).toMatchObject([{ kind: 'stage', trial_index: 1, outcome: 'stopped', stop_reason: 'Two locations do not fit.' }]);
  });
});
