import { describe, expect, it } from 'vitest';
import { axisTicks, medianSeries, thinLabels } from '../../src/components/plot';
import { sess } from './fixtures';

describe('plot axes', () => {
  it.each<[number, number[]]>([
    [1, [0, 1]],
    [3, [0, 1, 2, 3]],
    [4, [0, 1, 2, 3, 4]],
    [7, [0, 2, 4, 6, 8]],
    [10, [0, 5, 10]],
    [23, [0, 10, 20, 30]],
    [120, [0, 50, 100, 150]],
  ])('counts up to %d get whole, round ticks reaching past the top', (max, ticks) => {
    expect(axisTicks(max)).toEqual(ticks);
  });

  it.each<[number, number, number[]]>([
    [5, 10, [0, 1, 2, 3, 4]],
    [9, 5, [0, 2, 4, 6, 8]],
    [10, 5, [0, 3, 6, 9]],
    [12, 5, [0, 3, 6, 11]],
    [1, 5, [0]],
    [0, 5, []],
  ])('of %d labels at most %d are shown, the last one always', (n, most, shown) => {
    const got = thinLabels(n, most);
    expect(got).toEqual(shown);
    expect(got.length).toBeLessThanOrEqual(Math.max(most, 1));
  });
});

describe('the median series', () => {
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
