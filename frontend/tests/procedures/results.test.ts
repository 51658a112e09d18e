import { describe, expect, it } from 'vitest';
import { binWidth, histogram, rtSeries } from '../../src/procedures/results';

describe('result plots', () => {
  it('bins reaction times with a round width and keeps empty bins between', () => {
    const bins = histogram([212, 230, 251, 390, 401]);
    expect(bins[0].from_ms).toBe(200);
    expect(bins.every((b) => b.to_ms - b.from_ms === 25)).toBe(true);
    expect(bins.reduce((a, b) => a + b.count, 0)).toBe(5);
    expect(bins.at(-1)!.from_ms).toBeLessThanOrEqual(401);
    expect(bins.at(-1)!.to_ms).toBeGreaterThan(401);
    expect(bins.some((b) => b.count === 0)).toBe(true);
  });

  it.each([
    [[], 0],
    [[300], 1],
    [[300, 300, 300], 1],
  ])('degenerate inputs %j give %i bins', (rts, n) => {
    const bins = histogram(rts as number[]);
    expect(bins).toHaveLength(n);
    if (n) expect(bins[0].count).toBe((rts as number[]).length);
  });

  it('bin widths never go below 10 ms', () => {
    expect(binWidth(0)).toBe(10);
    expect(binWidth(1000)).toBe(200);
  });

  it('series in trial order, trials without a time left out', () => {
    const s = rtSeries([
      { trial_index: 2, rt_ms: 300, outcome: 'hit' },
      { trial_index: 0, rt_ms: 40, outcome: 'anticipation' },
      { trial_index: 1, rt_ms: null, outcome: 'miss' },
    ]);
    expect(s.map((p) => p.trial_index)).toEqual([0, 2]);
  });
});
