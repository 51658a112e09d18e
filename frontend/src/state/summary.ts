// Recomputes the reaction-time part of a session's summary from its stored trials. Keys the
// recomputation does not own (a visual-field map, for instance) are kept from the old summary.
import type { Trial } from '../api/types';
import { parseJsonObject } from '../format';

export function median(xs: number[]): number | null {
  if (xs.length === 0) return null;
  const s = [...xs].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
}

export function mean(xs: number[]): number | null {
  return xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : null;
}

/** Sample standard deviation; null below two values. */
export function sd(xs: number[]): number | null {
  if (xs.length < 2) return null;
  const m = mean(xs)!;
  return Math.sqrt(xs.reduce((a, x) => a + (x - m) ** 2, 0) / (xs.length - 1));
}

const SCORED = new Set(['hit', 'correct']);

export function summarize(testType: string, trials: Trial[], previousJson: string | null): Record<string, unknown> {
  const counts: Record<string, number> = {
    hit: 0, miss: 0, anticipation: 0, false_alarm: 0, wrong_key: 0, correct: 0, aborted: 0,
  };
  for (const t of trials) counts[t.outcome] = (counts[t.outcome] ?? 0) + 1;
  const rts = trials
    .filter((t) => SCORED.has(t.outcome) && t.rt_ms !== null && Number.isFinite(t.rt_ms))
    .map((t) => t.rt_ms as number);
  const targets = trials.filter((t) => !t.is_catch && t.outcome !== 'aborted').length;
  const m = median(rts), avg = mean(rts), s = sd(rts);
  const previous = parseJsonObject(previousJson) ?? {};
  const prevRt = previous.rt && typeof previous.rt === 'object' ? (previous.rt as Record<string, unknown>) : {};
  return {
    ...previous,
    test_type: testType,
    counts,
    trials: trials.length,
    rt: { ...prevRt, n: rts.length, mean_ms: avg, median_ms: m, sd_ms: s },
    mean_ms: avg,
    median_ms: m,
    accuracy: targets ? (counts.hit + counts.correct) / targets : null,
  };
}
