import { describe, expect, it } from 'vitest';
import { sessionReportPdf } from '../../src/export/report';
import { interruptionsSummary, readRun, sessionTiming, timingLines } from '../../src/procedures/runquality';
import { session, trial } from './fixtures';
import { pdfText } from './pdftools';

const timed = (i: number, delay: number, more = {}) =>
  trial(i, {
    extra_json: JSON.stringify({
      foreperiod_ms: 500,
      onset_delay_ms: delay,
      onset_frame_dropped: false,
      window_frame_drops: 0,
      ...more,
    }),
  });
const trials = [
  timed(0, 2),
  timed(1, 20, { onset_frame_dropped: true }),
  timed(2, 3, { window_frame_drops: 1 }),
  timed(3, 1),
];
const paused = {
  ...session(trials),
  environment_json: JSON.stringify({ refresh_interval_ms: 16.7 }),
  summary_json: JSON.stringify({
    median_ms: 250,
    interruptions: [
      {
        kind: 'focus',
        reason: 'Another window took the focus during the run.',
        at: '2026-03-01T10:02:00.000Z',
        duration_ms: 12400,
        trial_index: 1,
        practice: false,
        outcome: 'went_on',
      },
    ],
  }),
};
const flat = (b: Uint8Array) => pdfText(b).replace(/\s+/g, ' ');

describe('run conditions', () => {
  it('the report marks a disturbed run and names each pause and the timing', () => {
    const text = flat(sessionReportPdf(paused, null));
    for (const part of [
      'Run conditions',
      'DISTURBED RUN: paused once for 12.4 s in all',
      'TIMING DOUBTFUL',
      'Another window took the focus during the run; trial 2 not scored, run again at the end of its block; went on.',
      'Dropped frames at the onset or in the response window: 2 of 4 trials (trials 2, 3).',
      // Named for the clock it is read from, and said to leave the screen's own delay out.
      "Largest onset lag on the page's frame clock: 20.0 ms (the frame's own time stamp against the onset's due time; the screen's delay after it is not measured).",
      'Onsets a frame or more late: 1 of 4 (25.0 %), at 16.7 ms a frame.',
    ])
      expect(text).toContain(part);
  });

  it.each([
    ['a run nothing disturbed', JSON.stringify({ interruptions: [] }), 'none: nothing disturbed the run', false],
    [
      'a session stored before pauses were kept',
      '{"median_ms":250}',
      'not recorded (stored before pauses were kept with a session)',
      false,
    ],
    ['a paused run', paused.summary_json, 'paused once for 12.4 s in all', true],
  ])('%s reads as such', (_, summary, want, warned) => {
    const s = { ...session([trial(0), trial(1)]), summary_json: summary };
    expect(interruptionsSummary(readRun(summary))).toBe(want);
    expect(flat(sessionReportPdf(s, null)).includes('DISTURBED RUN')).toBe(warned);
  });

  it('older trials without onset timing still show their dropped frames and say the delay was not recorded', () => {
    const s = {
      ...session([trial(0, { frame_drops: 2 }), trial(1)]),
      environment_json: JSON.stringify({ refresh_interval_ms: 16.7 }),
    };
    expect(timingLines(sessionTiming(s), 2)).toEqual([
      'Trials with dropped frames: 1 of 2 (trials 1).',
      'Onset lags on the frame clock: not recorded (stored before onsets were timed).',
    ]);
  });
});
