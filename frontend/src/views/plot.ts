// Median reaction time per test type over time, from each session's stored summary.
import type { Session } from '../api/types';
import { parseTime, summaryMedian } from '../format';

export interface SeriesPoint {
  time: number;
  median: number;
  sessionId: string;
  label: string;
}

export function medianSeries(sessions: Session[]): Map<string, SeriesPoint[]> {
  const out = new Map<string, SeriesPoint[]>();
  for (const s of sessions) {
    if (s.status !== 'completed') continue;
    const m = summaryMedian(s.summary_json);
    const t = parseTime(s.started_at);
    if (m === null || !t) continue;
    const list = out.get(s.test_type) ?? [];
    list.push({ time: t.getTime(), median: m, sessionId: s.id, label: s.session_label });
    out.set(s.test_type, list);
  }
  for (const list of out.values()) list.sort((a, b) => a.time - b.time);
  return out;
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
