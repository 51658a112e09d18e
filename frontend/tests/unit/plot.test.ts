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
  it('plots completed sessions with a median, oldest first', () => {
    const series = medianSeries([
      sess('late', {
        started_at: '2026-03-01T00:00:00+00:00',
        summary_json: '{"median_ms":290}',
        protocol_snapshot_json: '{"name":"Std","params":{}}',
      }),
      sess('early', {
        started_at: '2026-02-01T00:00:00+00:00',
        summary_json: '{"rt":{"median_ms":310}}',
        protocol_snapshot_json: '{"name":"Std","params":{}}',
      }),
      sess('none', { summary_json: '{}' }),
      sess('aborted', { status: 'aborted', summary_json: '{"median_ms":1}' }),
      sess('choice', { test_type: 'choice_rt', summary_json: '{"median_ms":450}' }),
    ]);
    // In the order each line began: the choice session ran first.
    expect(series.map((x) => x.test_type)).toEqual(['choice_rt', 'central_rt']);
    expect(series[1].points.map((p) => [p.sessionId, p.median])).toEqual([
      ['early', 310],
      ['late', 290],
    ]);
  });

  it('draws one line per like set: protocol, parameters and eye; a disturbed session is marked on its line', () => {
    const snap = (name: string, trials: number) => JSON.stringify({ id: `pr-${name}`, name, params: { trials } });
    const run = (id: string, day: number, name: string, trials: number, eye: string, summary: object = {}) =>
      sess(id, {
        test_type: 'peripheral_rt',
        protocol_id: `pr-${name}`,
        protocol_snapshot_json: snap(name, trials),
        environment_json: JSON.stringify({ eye }),
        started_at: `2026-04-0${day}T10:00:00+00:00`,
        summary_json: JSON.stringify({ median_ms: 300 + day, ...summary }),
      });
    const series = medianSeries([
      run('a1', 1, 'Short', 8, 'right'),
      run('b1', 2, 'Wide', 32, 'right'),
      run('a2', 3, 'Short', 8, 'left'),
      run('a3', 4, 'Short', 16, 'right'),
      run('a4', 5, 'Short', 8, 'right', { interruptions: [{ kind: 'focus' }] }),
    ]);
    expect(series.map((x) => [x.label, x.points.map((p) => [p.sessionId, p.marks])])).toEqual([
      [
        'Peripheral RT · Short · right eye',
        [
          ['a1', []],
          ['a4', ['disturbed']],
        ],
      ],
      ['Peripheral RT · Wide · right eye', [['b1', []]]],
      ['Peripheral RT · Short · left eye', [['a2', []]]],
      ['Peripheral RT · Short · right eye · other parameters (2)', [['a3', []]]],
    ]);
  });
});
