// Sorting whole lists by one column. Texts compare by their folded form (case and diacritics
// aside), numbers as numbers; missing values come last either way; ties keep the list's order.
import { fold } from './search';

/** Ranks of the distinct texts, in code-unit order of their folded form, then of the text. */
export function textRanks(values: Iterable<string>): Map<string, number> {
  const distinct = [...new Set(values)];
  const keyed = distinct
    .map((v) => [fold(v), v] as const)
    .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0));
  return new Map(keyed.map(([, v], i) => [v, i]));
}

/**
 * A stable counting sort by whole-number ranks below `ranks` (null: missing, last). Linear in the
 * list, so that sorting a clinic's years of sessions by a column stays well within a key press.
 */
export function orderByRank<T>(
  items: readonly T[],
  rank: (item: T) => number | null,
  ranks: number,
  desc: boolean,
): T[] {
  const n = items.length;
  const bucket = new Int32Array(n);
  const starts = new Int32Array(ranks + 2);
  for (let i = 0; i < n; i++) {
    const r = rank(items[i]);
    const b = r === null ? ranks : desc ? ranks - 1 - r : r;
    bucket[i] = b;
    starts[b + 1]++;
  }
  for (let b = 1; b < starts.length; b++) starts[b] += starts[b - 1];
  const out = new Array<T>(n);
  for (let i = 0; i < n; i++) out[starts[bucket[i]]++] = items[i];
  return out;
}

export function orderBy<T>(items: readonly T[], key: (item: T) => string | number | null, desc: boolean): T[] {
  const n = items.length;
  const raw = items.map(key);
  if (raw.every((v) => v === null || typeof v === 'string')) {
    const rank = textRanks(raw.filter((v): v is string => v !== null));
    const order = orderByRank(
      Array.from({ length: n }, (_, i) => i),
      (i) => (raw[i] === null ? null : rank.get(raw[i] as string)!),
      rank.size,
      desc,
    );
    return order.map((i) => items[i]);
  }
  const keys = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    const v = raw[i];
    keys[i] = typeof v === 'number' && Number.isFinite(v) ? v : NaN;
  }
  const dir = desc ? -1 : 1;
  const idx = Array.from({ length: n }, (_, i) => i);
  idx.sort((a, b) => {
    const ka = keys[a],
      kb = keys[b];
    const na = Number.isNaN(ka),
      nb = Number.isNaN(kb);
    if (na || nb) return na && nb ? a - b : na ? 1 : -1;
    return ka !== kb ? (ka - kb) * dir : a - b;
  });
  return idx.map((i) => items[i]);
}
