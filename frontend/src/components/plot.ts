// Median reaction times over time and the axes of the page's charts.
import type { Session } from '../api/types';
import { parseJsonObject, parseTime, snapshotName, summaryMedian, testTypeLabel } from '../format';
import { eyeLabel, sessionEye } from '../procedures/eye';
import { runMarks, type RunMark } from '../procedures/runquality';
import { procedureKey } from '../state/comparison';

interface SeriesPoint {
  time: number;
  median: number;
  sessionId: string;
  label: string;
  /** What disturbed or put in doubt the session's run; empty for one that went as planned. */
  marks: RunMark[];
}

/** The sessions one line joins: those the comparison would compare, one test, protocol, parameters and eye. */
interface Series {
  key: string;
  test_type: string;
  /** Test, protocol and eye, in words; a further set of the same words is numbered. */
  label: string;
  points: SeriesPoint[];
}

/** Completed sessions with a median, one series per like set, each oldest first, in the order first run. */
export function medianSeries(sessions: Session[]): Series[] {
  const out = new Map<string, Series>();
  for (const s of sessions) {
    if (s.status !== 'completed') continue;
    const m = summaryMedian(s.summary_json);
    const t = parseTime(s.started_at);
    if (m === null || !t) continue;
    const eye = sessionEye(s);
    // A session whose protocol cannot be read compares with none, so it stands alone.
    const key = JSON.stringify([s.test_type, procedureKey(s) ?? `session:${s.id}`, eye]);
    let series = out.get(key);
    if (!series) {
      series = {
        key,
        test_type: s.test_type,
        label: `${testTypeLabel(s.test_type)} · ${snapshotName(s) ?? 'protocol not recorded'}${eye ? ` · ${eyeLabel(eye)}` : ''}`,
        points: [],
      };
      out.set(key, series);
    }
    series.points.push({
      time: t.getTime(),
      median: m,
      sessionId: s.id,
      label: s.session_label,
      marks: runMarks(parseJsonObject(s.summary_json)),
    });
  }
  const all = [...out.values()];
  for (const x of all) x.points.sort((a, b) => a.time - b.time);
  all.sort((a, b) => a.points[0].time - b.points[0].time);
  const seen = new Map<string, number>();
  for (const x of all) {
    const n = (seen.get(x.label) ?? 0) + 1;
    seen.set(x.label, n);
    if (n > 1) x.label += ` · other parameters (${n})`;
  }
  return all;
}

/** A round upper bound for the y axis. */
export function niceCeil(x: number): number {
  if (x <= 0) return 100;
  const p = 10 ** Math.floor(Math.log10(x));
  for (const k of [1, 2, 2.5, 5, 10]) if (k * p >= x) return k * p;
  return 10 * p;
}

export const SERIES_COLORS: Record<string, string> = {
  central_rt: '#2563eb',
  peripheral_rt: '#16a34a',
  choice_rt: '#d97706',
  visual_field: '#9333ea',
};

/** A round step (1, 2 or 5 times a power of ten) at least `x`; at least 1 for counts. */
function niceStep(x: number, whole: boolean): number {
  const min = whole ? Math.max(1, x) : x;
  if (!(min > 0)) return 1;
  const p = 10 ** Math.floor(Math.log10(min));
  for (const k of [1, 2, 5, 10]) if (k * p >= min - 1e-9) return k * p;
  return 10 * p;
}

/** Ticks from 0 to at least `max` at a round step, about `target` of them; whole numbers for counts. */
export function axisTicks(max: number, target = 5, whole = true): number[] {
  const step = niceStep(Math.max(max, whole ? 1 : 0) / Math.max(1, target - 1), whole);
  const top = Math.max(step, Math.ceil(max / step - 1e-9) * step);
  const out: number[] = [];
  for (let v = 0; v <= top + step / 2; v += step) out.push(Math.round(v * 1e6) / 1e6);
  return out;
}

/** The positions of `n` labels to show when at most `most` fit: every k-th, always the first and the last. */
export function thinLabels(n: number, most: number): number[] {
  if (n <= 0) return [];
  const every = Math.max(1, Math.ceil((n - 1) / Math.max(1, most - 1)));
  const out: number[] = [];
  for (let i = 0; i < n; i += every) out.push(i);
  if (out[out.length - 1] !== n - 1) {
    // Keep the last label; drop the one before it when the two would touch.
    if (out.length > 1 && n - 1 - out[out.length - 1] < every) out.pop();
    out.push(n - 1);
  }
  return out;
}
