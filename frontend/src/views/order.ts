// Sorting whole lists by one column. Texts compare by their folded form (case and diacritics
// aside), numbers as numbers; missing values come last either way; ties keep the list's order.
import { fold } from '../search';

/** Ranks of the distinct texts, in code-unit order of their folded form, then of the text. */
function ranks(values: string[]): Map<string, number> {
  const distinct = [...new Set(values)];
  const keyed = distinct.map((v) => [fold(v), v] as const)
    .sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : a[1] < b[1] ? -1 : a[1] > b[1] ? 1 : 0));
  return new Map(keyed.map(([, v], i) => [v, i]));
}

export function orderBy<T>(items: readonly T[], key: (item: T) => string | number | null, desc: boolean): T[] {
  const n = items.length;
  const raw = items.map(key);
  const keys = new Float64Array(n);
  const texts = raw.filter((v): v is string => typeof v === 'string');
  const rank = texts.length ? ranks(texts) : null;
  for (let i = 0; i < n; i++) {
    const v = raw[i];
    keys[i] = v === null || (typeof v === 'number' && !Number.isFinite(v)) ? NaN : typeof v === 'string' ? rank!.get(v)! : v;
  }
  const dir = desc ? -1 : 1;
  const idx = Array.from({ length: n }, (_, i) => i);
  idx.sort((a, b) => {
    const ka = keys[a], kb = keys[b];
    const na = Number.isNaN(ka), nb = Number.isNaN(kb);
    if (na || nb) return na && nb ? a - b : na ? 1 : -1;
    return ka !== kb ? (ka - kb) * dir : a - b;
  });
  return idx.map((i) => items[i]);
}
