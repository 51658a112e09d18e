import { describe, expect, it } from 'vitest';
import { timingQuality } from '../../src/procedures/timing';
import { trial } from '../unit/fixtures';

const t = (
  i: number,
  delay: number | null,
  o: { drops?: number; onsetDropped?: boolean; windowDrops?: number; isCatch?: boolean } = {},
) =>
  trial(i, {
    is_catch: o.isCatch ?? false,
    frame_drops: o.drops ?? 0,
    extra_json: JSON.stringify(
      delay === null
        ? { foreperiod_ms: 500 }
        : {
            foreperiod_ms: 500,
            onset_delay_ms: delay,
            onset_frame_dropped: o.onsetDropped ?? false,
            window_frame_drops: o.windowDrops ?? 0,
          },
    ),
  });

describe('timing quality of a session', () => {
  it('names the trials whose onset or response window dropped frames, and the worst onset delay', () => {
    const q = timingQuality(
      [
        t(0, 2),
        t(1, 21, { drops: 1, onsetDropped: true }),
        t(2, -3, { drops: 2, windowDrops: 2 }),
        t(3, 40, { isCatch: true, drops: 1, windowDrops: 1 }),
      ],
      16.7,
    );
    expect(q).toMatchObject({
      recorded: true,
      onsets: 3,
      late_onsets: 1,
      worst_onset_delay_ms: 21,
      trials_with_drops: [1, 2, 3],
      onset_or_window_drops: [1, 2, 3],
    });
    // One late onset in three is far above the limit.
    expect(q.flagged).toBe(true);
  });

  it.each([
    // 20 onsets: one late is 5 %, which is not more than 5 %; two are.
    [1, false],
    [2, true],
  ])('%i of 20 onsets a frame late → flagged %s', (late, flagged) => {
    const trials = Array.from({ length: 20 }, (_, i) => t(i, i < late ? 16.7 : 8));
    expect(timingQuality(trials, 16.7)).toMatchObject({ late_onsets: late, flagged });
  });

  it('a session stored before onsets were timed says so and still counts its drops', () => {
    const q = timingQuality([t(0, null, { drops: 3 }), t(1, null)], 16.7);
    expect(q).toMatchObject({
      recorded: false,
      trials_with_drops: [0],
      onsets: 0,
      worst_onset_delay_ms: null,
      flagged: false,
    });
  });
});
