// What the result plots show, worked out from the stored trials.
import type { Outcome } from './classify';

interface Bin {
  from_ms: number;
  to_ms: number;
  count: number;
}

/** A round bin width that gives about `target` bins over the range. */
export function binWidth(span: number, target = 8): number {
  const raw = Math.max(span / target, 10);
  const p = 10 ** Math.floor(Math.log10(raw));
  for (const k of [1, 2, 2.5, 5, 10]) if (k * p >= raw) return k * p;
  return 10 * p;
}

/** Reaction times in bins of a round width; empty bins inside the range are kept. */
export function histogram(rts: number[], target = 8): Bin[] {
  const xs = rts.filter((v) => Number.isFinite(v));
  if (xs.length === 0) return [];
  const lo = Math.min(...xs);
  const hi = Math.max(...xs);
  const w = binWidth(hi - lo, target);
  const start = Math.floor(lo / w) * w;
  const n = Math.max(1, Math.floor((hi - start) / w) + 1);
  const bins: Bin[] = Array.from({ length: n }, (_, i) => ({
    from_ms: start + i * w,
    to_ms: start + (i + 1) * w,
    count: 0,
  }));
  for (const v of xs) bins[Math.min(n - 1, Math.floor((v - start) / w))].count++;
  return bins;
}

interface RtPoint {
  trial_index: number;
  rt_ms: number;
  outcome: Outcome;
}

/** Every trial that has a reaction time, in trial order. */
export function rtSeries(trials: { trial_index: number; rt_ms: number | null; outcome: Outcome }[]): RtPoint[] {
  return trials
    .filter((t) => t.rt_ms !== null && Number.isFinite(t.rt_ms))
    .map((t) => ({ trial_index: t.trial_index, rt_ms: t.rt_ms as number, outcome: t.outcome }))
    .sort((a, b) => a.trial_index - b.trial_index);
}
