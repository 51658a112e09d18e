import { describe, expect, it } from 'vitest';
import type { Trial } from '../../src/api/types';
import { OUTCOMES } from '../../src/api/types';
import { summarize } from '../../src/state/summary';
import { scoreStored, summarize as score } from '../../src/procedures/scoring';
import { trial } from './fixtures';

const t = (i: number, o: string, rt: number | null, isCatch = false): Trial =>
  trial(i, {
    id: null,
    is_catch: isCatch,
    stim_json: '{}',
    onset_ts_ms: null,
    response_key: null,
    rt_ms: rt,
    outcome: o,
  });
const nineHits = Array.from({ length: 9 }, (_, i) => t(i, 'hit', 300 + i * 10));

describe('summary recomputation', () => {
  // A withheld catch trial is right, a press during one is wrong, an aborted one is not judged.
  const accuracyWith: Record<string, number> = { correct: 10 / 10, aborted: 9 / 9 };
  describe.each(['central_rt', 'peripheral_rt', 'a_test_of_another_kind'])('%s', (type) => {
    it.each(OUTCOMES.map((o) => [o]))('9 hits and a catch trial that was %s', (outcome) => {
      const trials = [...nineHits, t(9, outcome, outcome === 'false_alarm' ? 350 : null, true)];
      const s = summarize(type, trials, null);
      expect(s.accuracy).toBeCloseTo(accuracyWith[outcome] ?? 9 / 10, 9);
      expect(s.median_ms).toBe(340);
      // The recomputation is the run's own scoring, whatever the test type.
      expect(s).toEqual(score(type as 'central_rt', scoreStored(trials)));
    });
  });

  it('keeps the keys the scorer does not own', () => {
    const s = summarize(
      'central_rt',
      nineHits,
      '{"interruptions":[{"kind":"focus"}],"timing":{"flagged":true},"accuracy":2}',
    );
    expect(s.interruptions).toEqual([{ kind: 'focus' }]);
    expect(s.timing).toEqual({ flagged: true });
    expect(s.accuracy).toBe(1);
  });
});
