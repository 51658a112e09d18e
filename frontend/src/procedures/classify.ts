// Outcome of one trial from what happened on the clock; no screen needed.
import type { TestType } from '../api/types';
import type { TrialPlan } from './sequence';

import type { Outcome } from '../outcomes';

export type { Outcome };

export interface Response {
  /** Event time stamp on the frame clock (performance.now() base). */
  ts_ms: number;
  key: string;
}

interface TrialEvents {
  /** Time stamp of the frame that first showed the stimulus; for catch trials the moment it would have. */
  onset_ts_ms: number | null;
  /** The first response of the trial, if any, even one before the onset. */
  response: Response | null;
}

interface Thresholds {
  min_rt_ms: number;
}

interface Classified {
  outcome: Outcome;
  rt_ms: number | null;
}

export function classifyTrial(
  testType: TestType,
  plan: TrialPlan,
  events: TrialEvents,
  thresholds: Thresholds,
): Classified {
  const { onset_ts_ms, response } = events;
  const rt = response && onset_ts_ms !== null ? response.ts_ms - onset_ts_ms : null;

  if (plan.is_catch) {
    // A press during a catch window is a false alarm whenever it comes.
    return response ? { outcome: 'false_alarm', rt_ms: rt } : { outcome: 'correct', rt_ms: null };
  }
  const blindSpot = testType === 'visual_field' && plan.stimulus?.blind_spot_check === true;
  // Not seeing the blind-spot stimulus is the right answer: fixation held.
  if (!response) return { outcome: blindSpot ? 'correct' : 'miss', rt_ms: null };
  if (onset_ts_ms === null || rt === null || rt < thresholds.min_rt_ms) {
    return { outcome: 'anticipation', rt_ms: rt };
  }
  if (rt > plan.response_window_ms) return { outcome: blindSpot ? 'correct' : 'miss', rt_ms: null };

  if (testType === 'choice_rt') {
    return response.key === plan.expected_key ? { outcome: 'correct', rt_ms: rt } : { outcome: 'wrong_key', rt_ms: rt };
  }
  if (blindSpot) {
    // Seeing a stimulus in the blind spot means the eye left the fixation point.
    return { outcome: 'false_alarm', rt_ms: rt };
  }
  return { outcome: 'hit', rt_ms: rt };
}

/** Frame intervals longer than 1.5 times the measured refresh interval. */
export function countFrameDrops(frameTimes: number[], refreshMs: number): number {
  let drops = 0;
  for (let i = 1; i < frameTimes.length; i++) {
    if (frameTimes[i] - frameTimes[i - 1] > 1.5 * refreshMs) drops++;
  }
  return drops;
}
