import { describe, expect, it } from 'vitest';
import type { Trial } from '../../src/api/types';
import { median, sd, summarize } from '../../src/state/summary';

describe('summary recomputation', () => {
  const t = (o: string, rt: number | null, isCatch = false): Trial => ({
    id: null, session_id: 's', trial_index: 0, is_catch: isCatch, stim_json: '{}', onset_ts_ms: null, response_key: null,
    rt_ms: rt, outcome: o, frame_drops: 0, extra_json: null,
  });
  it('medians and spread', () => {
    expect(median([])).toBeNull();
    expect(median([3, 1, 2])).toBe(2);
    expect(median([4, 1, 3, 2])).toBe(2.5);
    expect(sd([5])).toBeNull();
    expect(sd([2, 4, 4, 4, 5, 5, 7, 9])).toBeCloseTo(2.138, 3);
  });
  it('scores hits only, leaves catch trials out of accuracy and keeps keys it does not own', () => {
    const s = summarize('central_rt', [t('hit', 300), t('hit', 200), t('anticipation', 50), t('miss', null), t('false_alarm', 400, true)],
      '{"visual_field":{"locations":[]},"rt":{"lapses":2},"median_ms":1}');
    expect(s.median_ms).toBe(250);
    expect(s.accuracy).toBe(0.5);
    expect(s.visual_field).toEqual({ locations: [] });
    expect(s.rt).toMatchObject({ lapses: 2, n: 2, median_ms: 250 });
    expect((s.counts as Record<string, number>).false_alarm).toBe(1);
  });
});
