// How well the screen kept time over a whole session: a run under load can look like any other
// trial by trial, so the session says how many trials it touched and how late onsets came.
import { isPlainObject } from '../objects';

export interface TimingQuality {
  /** The measured frame interval the run used, when known. */
  refresh_ms: number | null;
  /** Trials (by trial_index) with any dropped frame. */
  trials_with_drops: number[];
  /** False for sessions whose trials do not carry the onset and window details. */
  recorded: boolean;
  /** Trials whose onset frame or response window had dropped frames. */
  onset_or_window_drops: number[];
  /** Stimulus onsets measured, and how many came a whole frame or more after their due time. */
  onsets: number;
  late_onsets: number;
  worst_onset_delay_ms: number | null;
  /** More than this share of late onsets marks the session. */
  flagged: boolean;
}

const LATE_SHARE_LIMIT = 0.05;

interface TimedTrial {
  trial_index: number;
  is_catch: boolean | number;
  frame_drops: number;
  extra_json: string | null;
}

function extraOf(t: TimedTrial): Record<string, unknown> {
  try {
    const v: unknown = JSON.parse(t.extra_json ?? '{}');
    return isPlainObject(v) ? v : {};
  } catch {
    return {};
  }
}

export function timingQuality(trials: TimedTrial[], refreshMs: number | null): TimingQuality {
  const refresh = typeof refreshMs === 'number' && refreshMs > 0 ? refreshMs : null;
  const withDrops: number[] = [];
  const touched: number[] = [];
  let recorded = false;
  let onsets = 0;
  let late = 0;
  let worst: number | null = null;
  for (const t of trials) {
    if (t.frame_drops > 0) withDrops.push(t.trial_index);
    const x = extraOf(t);
    if (typeof x.onset_delay_ms !== 'number') continue;
    recorded = true;
    if (x.onset_frame_dropped === true || (typeof x.window_frame_drops === 'number' && x.window_frame_drops > 0))
      touched.push(t.trial_index);
    // A catch trial shows nothing, so its window start is no onset the patient saw.
    if (t.is_catch) continue;
    onsets++;
    const delay = x.onset_delay_ms;
    if (worst === null || delay > worst) worst = delay;
    if (refresh !== null && delay >= refresh) late++;
  }
  return {
    refresh_ms: refresh,
    trials_with_drops: withDrops,
    recorded,
    onset_or_window_drops: touched,
    onsets,
    late_onsets: late,
    worst_onset_delay_ms: worst,
    flagged: onsets > 0 && late / onsets > LATE_SHARE_LIMIT,
  };
}
