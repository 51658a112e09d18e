// How the comparison shows each measure and its change, the same on the screen and on paper.
import { formatMs, formatPercent } from '../format';
import type { Delta } from '../procedures/scoring';

interface Measure {
  label: string;
  show: (v: number | null) => string;
  /** The smallest change the shown values can tell, and its unit. */
  step: number;
  unit: string;
}

export const MEASURES: Record<string, Measure> = {
  mean_ms: { label: 'Mean RT', show: formatMs, step: 1, unit: 'ms' },
  median_ms: { label: 'Median RT', show: formatMs, step: 1, unit: 'ms' },
  sd_ms: { label: 'SD of RT', show: formatMs, step: 1, unit: 'ms' },
  lapses: { label: 'Lapses', show: (v) => (v === null ? '—' : String(v)), step: 1, unit: '' },
  accuracy: { label: 'Accuracy', show: formatPercent, step: 0.01, unit: 'points' },
  false_positive_rate: { label: 'False positives', show: formatPercent, step: 0.01, unit: 'points' },
  fixation_loss_rate: { label: 'Fixation losses', show: formatPercent, step: 0.01, unit: 'points' },
};

interface ChangeText {
  text: string;
  /** true better, false worse, null neither (no change that the shown precision can tell). */
  better: boolean | null;
}

/** "▼ 12 ms better", "▲ 3 points worse", "unchanged" or "—". */
export function changeText(d: Delta): ChangeText {
  const m = MEASURES[d.key];
  if (d.delta === null || !m) return { text: '—', better: null };
  const steps = Math.round(Math.abs(d.delta) / m.step);
  // A change that rounds to nothing is neither better nor worse.
  if (steps === 0 || d.better === null) return { text: 'unchanged', better: null };
  const size = m.unit ? `${steps} ${m.unit}` : String(steps);
  return { text: `${d.delta < 0 ? '▼' : '▲'} ${size} ${d.better ? 'better' : 'worse'}`, better: d.better };
}
