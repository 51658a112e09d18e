// What disturbed a run and how well the screen kept time, as the results, the report and the
// study files say it. Sessions stored before runs kept their pauses say so rather than "none".
import { formatDateTime, parseJsonObject } from '../format';
import type { Interruption } from './pause';
import { timingQuality, type TimingQuality } from './timing';

/** A session stored from the journal after its run was cut off (a crash, a kill, a reset). */
export interface Recovered {
  /** The run's last journal write: the run ended after it. */
  last_kept_at: string | null;
  /** Where it was found and stored from. */
  found: 'start-up dialog' | 'session page';
  stored_at: string;
  /** False when the journal was written before it kept the pauses and the timing. */
  conditions_kept: boolean;
}

interface RunRecord {
  /** False for sessions stored before pauses were kept with the session. */
  recorded: boolean;
  interruptions: Interruption[];
  stop_reason: string | null;
  recovered: Recovered | null;
}

const NOT_RECORDED = 'not recorded (stored before pauses were kept with a session)';

const isInterruption = (v: unknown): v is Interruption =>
  !!v &&
  typeof v === 'object' &&
  typeof (v as Interruption).reason === 'string' &&
  (typeof (v as Interruption).duration_ms === 'number' || (v as Interruption).duration_ms === null);

function readRecovered(v: unknown): Recovered | null {
  if (!v || typeof v !== 'object' || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  return {
    last_kept_at: typeof o.last_kept_at === 'string' && o.last_kept_at ? o.last_kept_at : null,
    found: o.found === 'session page' ? 'session page' : 'start-up dialog',
    stored_at: typeof o.stored_at === 'string' ? o.stored_at : '',
    conditions_kept: o.conditions_kept === true,
  };
}

export function readRun(summaryJson: string | null): RunRecord {
  const s = parseJsonObject(summaryJson);
  const list = s?.interruptions;
  return {
    recorded: Array.isArray(list),
    interruptions: Array.isArray(list) ? list.filter(isInterruption) : [],
    stop_reason: typeof s?.stop_reason === 'string' ? s.stop_reason : null,
    recovered: readRecovered(s?.recovered),
  };
}

/** How a recovered session came to be stored, in a line. */
export function recoveredText(r: Recovered): string {
  const ended = r.last_kept_at
    ? `after ${formatDateTime(r.last_kept_at)}, when the journal last kept it`
    : 'at a time not known';
  const found = r.found === 'session page' ? "on the session's page" : 'in the interrupted-tests dialog at start';
  return (
    `the run was cut off ${ended}; found ${found} and stored ${formatDateTime(r.stored_at)}` +
    (r.conditions_kept ? '' : '; its pauses were not kept (journalled before pauses were)')
  );
}

const pad = (n: number) => String(n).padStart(2, '0');

/** The local time of day with seconds: pauses are seconds apart. */
export function clockTime(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
}

export const durationText = (ms: number | null) =>
  ms === null
    ? 'an unknown time'
    : ms < 60000
      ? `${(ms / 1000).toFixed(1)} s`
      : `${Math.floor(ms / 60000)} min ${Math.round((ms % 60000) / 1000)} s`;

/** What was re-run, in trial numbers as the trial table shows them. */
export function requeuedText(i: Interruption): string {
  if (i.trial_index === null) return 'no trial was under way';
  const which = `${i.practice ? 'practice trial' : 'trial'} ${i.trial_index + 1}`;
  return i.outcome === 'went_on' ? `${which} not scored, run again at the end of its block` : `${which} not scored`;
}

/** One pause in a line: when, how long, why, which trial, how it ended. */
export function interruptionText(i: Interruption): string {
  const end = i.outcome === 'went_on' ? 'went on' : `stopped${i.stop_reason ? `: ${i.stop_reason}` : ''}`;
  return `${clockTime(i.at)} for ${durationText(i.duration_ms)}: ${i.reason.replace(/\.$/, '')}; ${requeuedText(i)}; ${end}.`;
}

/** The whole run in a line: undisturbed, paused n times, or not recorded. */
export function interruptionsSummary(r: RunRecord): string {
  if (!r.recorded)
    return r.recovered ? 'not recorded: the run was cut off, and its journal did not keep its pauses' : NOT_RECORDED;
  const n = r.interruptions.length;
  if (n === 0) return r.recovered ? 'none until the run was cut off' : 'none: nothing disturbed the run';
  const open = r.interruptions.some((i) => i.duration_ms === null);
  return `paused ${n === 1 ? 'once' : `${n} times`} for ${open ? 'at least ' : ''}${durationText(pausedMs(r.interruptions))} in all`;
}

/** The time the run spent paused, as far as it is known. */
const pausedMs = (list: Interruption[]) => list.reduce((a, i) => a + (i.duration_ms ?? 0), 0);

interface TimedSession {
  summary_json: string | null;
  environment_json: string | null;
  trials: { trial_index: number; is_catch: boolean | number; frame_drops: number; extra_json: string | null }[];
}

/** The session's timing from its trials; the refresh interval is the one the run measured. */
export function sessionTiming(s: TimedSession): TimingQuality {
  const stored = parseJsonObject(s.summary_json)?.timing as { refresh_ms?: unknown } | undefined;
  const env = parseJsonObject(s.environment_json)?.refresh_interval_ms;
  const refresh = typeof stored?.refresh_ms === 'number' ? stored.refresh_ms : typeof env === 'number' ? env : null;
  return timingQuality(s.trials, refresh);
}

const trialList = (ix: number[]) => ix.map((i) => i + 1).join(', ');

/** The timing in lines for people: drops, worst delay, late onsets and the flag. */
export function timingLines(q: TimingQuality, trials: number): string[] {
  const lines: string[] = [];
  if (!q.recorded) {
    lines.push(
      q.trials_with_drops.length
        ? `Trials with dropped frames: ${q.trials_with_drops.length} of ${trials} (trials ${trialList(q.trials_with_drops)}).`
        : `Trials with dropped frames: none of ${trials}.`,
    );
    lines.push('Onset lags on the frame clock: not recorded (stored before onsets were timed).');
    return lines;
  }
  const d = q.onset_or_window_drops;
  lines.push(
    d.length
      ? `Dropped frames at the onset or in the response window: ${d.length} of ${trials} trials (trials ${trialList(d)}).`
      : `Dropped frames at the onset or in the response window: none of ${trials} trials.`,
  );
  // The stored key says "delay"; what it holds is the frame clock's lag, never the light on the screen.
  lines.push(
    `Largest onset lag on the page's frame clock: ${q.worst_onset_delay_ms === null ? '—' : `${q.worst_onset_delay_ms.toFixed(1)} ms`} ` +
      "(the frame's own time stamp against the onset's due time; the screen's delay after it is not measured).",
  );
  const share = q.onsets ? ` (${((q.late_onsets / q.onsets) * 100).toFixed(1)} %)` : '';
  lines.push(
    `Onsets a frame or more late: ${q.late_onsets} of ${q.onsets}${share}${q.refresh_ms ? `, at ${q.refresh_ms.toFixed(1)} ms a frame` : ''}.`,
  );
  if (q.flagged)
    lines.push(
      'Timing doubtful: more than 5 % of onsets came a frame or more late; reaction times of this session are less exact.',
    );
  return lines;
}

/** What marks a stored session in a list: paused, timing doubtful, stored from the journal. */
export type RunMark = 'disturbed' | 'timing' | 'recovered';

export const RUN_MARK_TEXT: Record<RunMark, { label: string; title: string }> = {
  disturbed: { label: 'disturbed', title: 'The run was paused: each trial under way at a pause was not scored.' },
  timing: { label: 'timing doubtful', title: 'More than 5 % of onsets came a frame or more late.' },
  recovered: { label: 'recovered', title: 'The run was cut off and the session stored from its journal.' },
};

/** The marks of a stored summary, from what it holds: a list has no trials to work them out from. */
export function runMarks(summary: Record<string, unknown> | null): RunMark[] {
  if (!summary) return [];
  const list = summary.interruptions;
  const timing = summary.timing as { flagged?: unknown } | undefined;
  const marks: RunMark[] = [];
  if (Array.isArray(list) && list.length > 0) marks.push('disturbed');
  if (timing && typeof timing === 'object' && timing.flagged === true) marks.push('timing');
  if (summary.recovered && typeof summary.recovered === 'object') marks.push('recovered');
  return marks;
}

/** Whether a reader must be warned before reading the figures. */
export const disturbed = (r: RunRecord, q: TimingQuality) =>
  r.interruptions.length > 0 || q.flagged || r.recovered !== null;

type Cell = string | number | boolean | null;

export const RUN_QUALITY_COLUMNS = [
  'interruptions_recorded',
  'interruptions',
  'interrupted_ms',
  'interruptions_detail',
  'stop_reason',
  'recovered',
  'recovered_detail',
  'timing_recorded',
  'dropped_frame_trials',
  'dropped_frame_trial_numbers',
  'worst_onset_frame_clock_lag_ms',
  'onsets',
  'late_onsets',
  'late_onset_share',
  'timing_flagged',
] as const;

/** The study summary's cells for a stored summary, which is all a session list holds. */
export function runQualityCells(summary: Record<string, unknown> | null): Map<string, Cell> {
  const out = new Map<string, Cell>();
  const r = readRun(summary ? JSON.stringify(summary) : null);
  out.set('interruptions_recorded', r.recorded);
  if (r.recorded) {
    out.set('interruptions', r.interruptions.length);
    out.set('interrupted_ms', pausedMs(r.interruptions));
    out.set(
      'interruptions_detail',
      r.interruptions.length ? r.interruptions.map((i) => `${i.at} ${interruptionText(i)}`).join(' | ') : null,
    );
  }
  if (r.stop_reason !== null) out.set('stop_reason', r.stop_reason);
  out.set('recovered', r.recovered !== null);
  if (r.recovered) out.set('recovered_detail', recoveredText(r.recovered));
  const t = summary?.timing as Partial<TimingQuality> | undefined;
  const timed = !!t && typeof t === 'object' && t.recorded === true;
  out.set('timing_recorded', timed);
  if (timed && t) {
    const d = Array.isArray(t.onset_or_window_drops)
      ? t.onset_or_window_drops.filter((v): v is number => typeof v === 'number')
      : [];
    out.set('dropped_frame_trials', d.length);
    out.set('dropped_frame_trial_numbers', d.length ? d.map((i) => i + 1).join(' ') : null);
    out.set(
      'worst_onset_frame_clock_lag_ms',
      typeof t.worst_onset_delay_ms === 'number' ? t.worst_onset_delay_ms : null,
    );
    out.set('onsets', typeof t.onsets === 'number' ? t.onsets : null);
    out.set('late_onsets', typeof t.late_onsets === 'number' ? t.late_onsets : null);
    out.set(
      'late_onset_share',
      typeof t.onsets === 'number' && t.onsets > 0 && typeof t.late_onsets === 'number'
        ? t.late_onsets / t.onsets
        : null,
    );
    out.set('timing_flagged', t.flagged === true);
  }
  return out;
}
