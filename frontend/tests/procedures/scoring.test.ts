import { describe, expect, it } from 'vitest';
import { classifyTrial, countFrameDrops } from '../../src/procedures/classify';
import {
  assessReliability,
  compareFields,
  compareSummaries,
  falsePositivesHigh,
  fixationLossesHigh,
  readSummary,
  reliabilityText,
  rtStats,
  summarize,
  type ScoredTrial,
} from '../../src/procedures/scoring';
import type { TrialPlan } from '../../src/procedures/sequence';
import { median } from '../../src/statistics';

const plan = (over: Partial<TrialPlan> = {}): TrialPlan => ({
  index: 0,
  practice: false,
  is_catch: false,
  foreperiod_ms: 1000,
  stimulus: { x_deg: 0, y_deg: 0, size_deg: 1, color: '#fff' },
  response_window_ms: 1500,
  ...over,
});
const at = (ts: number, key = ' ') => ({ ts_ms: ts, key });

describe('outcome at the boundaries', () => {
  const onset = 10_000;
  it.each([
    ['no response', 'central_rt', plan(), null, 'miss', null],
    ['before onset', 'central_rt', plan(), at(onset - 5), 'anticipation', -5],
    ['just under the minimum', 'central_rt', plan(), at(onset + 99.9), 'anticipation', 99.9],
    ['at the minimum', 'central_rt', plan(), at(onset + 100), 'hit', 100],
    ['at the time limit', 'central_rt', plan(), at(onset + 1500), 'hit', 1500],
    ['after the time limit', 'central_rt', plan(), at(onset + 1500.1), 'miss', null],
    ['catch with a press', 'central_rt', plan({ is_catch: true, stimulus: null }), at(onset + 300), 'false_alarm', 300],
    ['catch withheld', 'central_rt', plan({ is_catch: true, stimulus: null }), null, 'correct', null],
    ['choice right key', 'choice_rt', plan({ expected_key: 'f' }), at(onset + 400, 'f'), 'correct', 400],
    ['choice wrong key', 'choice_rt', plan({ expected_key: 'f' }), at(onset + 400, 'j'), 'wrong_key', 400],
    ['choice too early', 'choice_rt', plan({ expected_key: 'f' }), at(onset + 50, 'f'), 'anticipation', 50],
    ['field seen', 'visual_field', plan(), at(onset + 450), 'hit', 450],
    [
      'field blind spot seen',
      'visual_field',
      plan({ stimulus: { x_deg: 15, y_deg: 1.5, size_deg: 0.4, color: '#fff', blind_spot_check: true } }),
      at(onset + 450),
      'false_alarm',
      450,
    ],
    [
      'field blind spot not seen: fixation held',
      'visual_field',
      plan({ stimulus: { x_deg: 15, y_deg: 1.5, size_deg: 0.4, color: '#fff', blind_spot_check: true } }),
      null,
      'correct',
      null,
    ],
  ] as const)('%s', (_name, type, p, response, outcome, rt) => {
    const got = classifyTrial(type, p, { onset_ts_ms: onset, response }, { min_rt_ms: 100 });
    expect(got.outcome).toBe(outcome);
    if (rt === null) expect(got.rt_ms).toBeNull();
    else expect(got.rt_ms).toBeCloseTo(rt, 6);
  });

  it('counts frame intervals above 1.5 times the refresh interval', () => {
    expect(countFrameDrops([0, 16.7, 33.4, 58.5, 75.2, 108.6], 16.7)).toBe(2);
    expect(countFrameDrops([0], 16.7)).toBe(0);
  });
});

describe('summaries', () => {
  it('statistics of reaction times', () => {
    const s = rtStats([300, 200, 400, 600, 500, 250, 350, 450, 550, 700]);
    expect(s.n).toBe(10);
    expect(s.mean_ms).toBe(430);
    expect(s.median_ms).toBe(425);
    expect(s.fastest10_ms).toBe(200);
    expect(s.slowest10_ms).toBe(700);
    expect(s.lapses).toBe(4);
    expect(s.sd_ms).toBeCloseTo(160.21, 2);
    expect(median([])).toBeNull();
    expect(rtStats([]).mean_ms).toBeNull();
  });

  const t = (
    i: number,
    outcome: ScoredTrial['outcome'],
    rt: number | null,
    extra: Partial<ScoredTrial> = {},
  ): ScoredTrial => ({
    trial_index: i,
    is_catch: false,
    outcome,
    rt_ms: rt,
    stim: { x_deg: 0, y_deg: 0 },
    ...extra,
  });

  it('counts every outcome, uses only hits for reaction times, accuracy over judged trials', () => {
    const s = summarize('central_rt', [
      t(0, 'hit', 300),
      t(1, 'hit', 500),
      t(2, 'miss', null),
      t(3, 'anticipation', 40),
      t(4, 'correct', null, { is_catch: true }),
      t(5, 'aborted', null),
    ]);
    expect(s.counts).toEqual({
      hit: 2,
      miss: 1,
      anticipation: 1,
      false_alarm: 0,
      wrong_key: 0,
      correct: 1,
      aborted: 1,
    });
    expect(s.rt.mean_ms).toBe(400);
    expect(s.accuracy).toBeCloseTo(3 / 5);
  });

  it('visual field: per location and quadrant, false positives and fixation losses with reliability flags', () => {
    const s = summarize('visual_field', [
      t(0, 'hit', 400, { stim: { x_deg: 3, y_deg: -3 } }),
      t(1, 'miss', null, { stim: { x_deg: 3, y_deg: -3 } }),
      t(2, 'hit', 420, { stim: { x_deg: -3, y_deg: 3 } }),
      t(3, 'false_alarm', 300, { is_catch: true, stim: null }),
      t(4, 'correct', null, { is_catch: true, stim: null }),
      t(5, 'false_alarm', 350, { stim: { x_deg: 15, y_deg: 1.5, blind_spot_check: true } }),
      t(6, 'correct', null, { stim: { x_deg: 15, y_deg: 1.5, blind_spot_check: true } }),
    ]);
    const vf = s.visual_field!;
    expect(vf.locations).toEqual([
      { x_deg: 3, y_deg: -3, presented: 2, seen: 1 },
      { x_deg: -3, y_deg: 3, presented: 1, seen: 1 },
    ]);
    expect(vf.quadrants.superior_right).toEqual({ presented: 2, seen: 1 });
    expect(vf.false_positive_rate).toBe(0.5);
    expect(vf.fixation_loss_rate).toBe(0.5);
    // Two checks of each kind are too few to assess the field by, and so too few to flag it.
    expect(vf.reliability).toEqual({
      fixation_losses_high: false,
      false_positives_high: false,
      reliable: false,
      assessed: false,
    });
    // Hits, the withheld catch and the unseen blind-spot check are right; 7 judged.
    expect(s.accuracy).toBeCloseTo(4 / 7);
  });

  it.each([
    ['right', 'superior_temporal', 'inferior_nasal'],
    ['left', 'superior_nasal', 'inferior_temporal'],
    ['both', 'superior_right', 'inferior_left'],
  ] as const)(
    'visual field, %s eye: quadrants are named from the tested eye; indices with their counts',
    (eye, upperRight, lowerLeft) => {
      const s = summarize(
        'visual_field',
        [
          t(0, 'hit', 400, { stim: { x_deg: 3, y_deg: -3 } }),
          t(1, 'miss', null, { stim: { x_deg: -3, y_deg: 3 } }),
          t(2, 'correct', null, { is_catch: true, stim: null }),
          t(3, 'false_alarm', 350, { stim: { x_deg: 15, y_deg: 1.5, blind_spot_check: true } }),
        ],
        eye,
      );
      const vf = s.visual_field!;
      expect(vf.eye).toBe(eye);
      expect(vf.quadrants).toEqual({ [upperRight]: { presented: 1, seen: 1 }, [lowerLeft]: { presented: 1, seen: 0 } });
      expect([vf.catch_trials, vf.false_positives, vf.blind_spot_checks, vf.fixation_losses]).toEqual([1, 0, 1, 1]);
      expect(vf.reliability).toEqual({
        fixation_losses_high: false,
        false_positives_high: false,
        reliable: false,
        assessed: false,
      });
    },
  );

  it('two fields compare location by location: newly missed, newly seen, unchanged, not compared', () => {
    const field = (locs: [number, number, number, number][]) =>
      summarize(
        'visual_field',
        locs.flatMap(([x, y, presented, seen], i) =>
          Array.from({ length: presented }, (_, k) =>
            t(i * 10 + k, k < seen ? 'hit' : 'miss', k < seen ? 300 : null, { stim: { x_deg: x, y_deg: y } }),
          ),
        ),
        'right',
      ).visual_field!;
    const then = field([
      [3, 3, 2, 2],
      [-3, 3, 2, 0],
      [3, -3, 2, 1],
      [-3, -3, 2, 2],
      [9, 9, 1, 1],
    ]);
    const now = field([
      [3, 3, 2, 0],
      [-3, 3, 2, 2],
      [3, -3, 2, 1],
      [-3, -3, 2, 2],
      [15, 3, 1, 0],
    ]);
    const c = compareFields(now, then);
    expect(c.newly_missed.map((l) => [l.x_deg, l.y_deg])).toEqual([[3, 3]]);
    expect(c.newly_seen.map((l) => [l.x_deg, l.y_deg])).toEqual([[-3, 3]]);
    // Seen half of the time counts as seen, both times.
    expect([c.still_seen, c.still_missed, c.not_compared]).toEqual([2, 0, 2]);
    expect([c.seen_now, c.seen_then]).toEqual([3, 4]);
  });

  it('comparison marks lower reaction times and higher accuracy as better', () => {
    const now = summarize('central_rt', [t(0, 'hit', 300), t(1, 'hit', 320)]);
    const before = summarize('central_rt', [t(0, 'hit', 400), t(1, 'miss', null)]);
    const deltas = Object.fromEntries(compareSummaries(now, before).map((d) => [d.key, d]));
    expect(deltas.mean_ms.delta).toBe(-90);
    expect(deltas.mean_ms.better).toBe(true);
    expect(deltas.accuracy.better).toBe(true);
  });

  it('an older stored summary is read with nulls for what it lacks and still compares', () => {
    const old = readSummary('{"median_ms": 310, "mean_ms": 322, "accuracy": 0.9, "rt": {"median_ms": 310}}')!;
    expect(old.rt.median_ms).toBe(310);
    expect(old.rt.mean_ms).toBe(322);
    expect(old.rt.sd_ms).toBeNull();
    expect(old.counts.hit).toBe(0);
    const now = summarize('central_rt', [t(0, 'hit', 300), t(1, 'hit', 280)]);
    const deltas = Object.fromEntries(compareSummaries(now, old).map((d) => [d.key, d]));
    expect(deltas.median_ms).toMatchObject({ delta: -20, better: true });
    expect(deltas.sd_ms.delta).toBeNull();
    for (const bad of [null, '', 'not json', '[1]', '3']) expect(readSummary(bad)).toBeNull();
  });
});

describe('reliability of a field', () => {
  const t = (
    i: number,
    outcome: ScoredTrial['outcome'],
    rt: number | null,
    extra: Partial<ScoredTrial> = {},
  ): ScoredTrial => ({
    trial_index: i,
    is_catch: false,
    outcome,
    rt_ms: rt,
    stim: null,
    ...extra,
  });
  // n blind-spot checks with `losses` seen, m catch trials with `fps` pressed.
  const field = (n: number, losses: number, m: number, fps: number, eye: 'right' | 'both' = 'right') => {
    const trials = [
      ...Array.from({ length: 40 }, (_, i) => t(i, 'hit', 400, { stim: { x_deg: 3 + (i % 8), y_deg: 3 } })),
      ...Array.from({ length: n }, (_, i) =>
        t(100 + i, i < losses ? 'false_alarm' : 'correct', null, {
          stim: { x_deg: 15, y_deg: 1.5, blind_spot_check: true },
        }),
      ),
      ...Array.from({ length: m }, (_, i) =>
        t(200 + i, i < fps ? 'false_alarm' : 'correct', null, { is_catch: true, stim: null }),
      ),
    ];
    return summarize('visual_field', trials, eye).visual_field!;
  };
  it.each([
    ['enough checks, none flagged', field(6, 0, 5, 0), 'reliable'],
    ['enough checks, fixation losses high', field(6, 2, 5, 0), 'doubtful'],
    ['false positives high on enough catch trials, fixation not checked', field(0, 0, 5, 3), 'doubtful'],
    [
      'an aborted run: one blind-spot check, no catch trial',
      field(1, 0, 0, 0),
      'not assessed: fixation losses rest on 1 blind-spot check, and at least 3 are needed; false positives were not checked: no catch trial was presented',
    ],
    [
      'both eyes: no blind spot to check',
      field(0, 0, 5, 0, 'both'),
      'not assessed: fixation losses were not checked: with both eyes open there is no blind spot to check',
    ],
    [
      'too few catch trials',
      field(6, 0, 2, 0),
      'not assessed: false positives rest on 2 catch trials, and at least 3 are needed',
    ],
  ] as const)('%s', (_, vf, text) => {
    expect(reliabilityText(assessReliability(vf))).toBe(text);
    expect(vf.reliability.reliable).toBe(text === 'reliable');
    expect(vf.reliability.assessed).toBe(!text.startsWith('not assessed'));
  });

  // Checks and losses of each index; a flag rests on the minimum that the index itself needs.
  it.each([
    [1, 1, false],
    [2, 2, false],
    [3, 1, true],
    [3, 0, false],
    [6, 1, false],
    [5, 1, true],
  ] as const)('%i checks with %i seen or pressed: flagged %s', (n, bad, high) => {
    const fixation = field(n, bad, 6, 0);
    expect([fixation.reliability.fixation_losses_high, fixationLossesHigh(fixation)]).toEqual([high, high]);
    const fp = field(6, 0, n, bad);
    expect(falsePositivesHigh(fp)).toBe(bad / n >= 0.33 && n >= 3);
    expect(fp.reliability.false_positives_high).toBe(falsePositivesHigh(fp));
    // A flag and "not assessed" never stand side by side.
    for (const vf of [fixation, fp]) {
      const flagged = vf.reliability.fixation_losses_high || vf.reliability.false_positives_high;
      expect(flagged && assessReliability(vf).state === 'not assessed').toBe(false);
    }
  });

  it('a summary stored before "not assessed" existed is read from its counts, not its stored verdict', () => {
    const old = {
      eye: 'both' as const,
      catch_trials: 5,
      false_positive_rate: 0,
      blind_spot_checks: 0,
      fixation_loss_rate: null,
    };
    expect(assessReliability(old).state).toBe('not assessed');
  });
});
