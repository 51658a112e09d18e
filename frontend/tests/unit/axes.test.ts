import { describe, expect, it } from 'vitest';
import { axisTicks, thinLabels } from '../../src/views/plot';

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
