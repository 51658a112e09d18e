// Longest texts the forms take. Long enough for real names, notes and ids; short enough that
// a slip of the keyboard or a pasted document cannot end up in a list. Counted in characters as
// a person sees them: an accented letter or an emoji of several code points is one.
export const LIMITS = {
  name: 100,
  externalId: 64,
  notes: 4000,
  protocolName: 120,
  label: 40,
  readinessNotes: 500,
} as const;

const segmenter = new Intl.Segmenter(undefined, { granularity: 'grapheme' });

/** The characters of `text` as a person sees them, with where each starts (in UTF-16 units). */
export function characters(text: string): { index: number; segment: string }[] {
  return [...segmenter.segment(text)];
}

/** How many characters `text` shows. */
export function charCount(text: string): number {
  let n = 0;
  for (const _ of segmenter.segment(text)) n++;
  return n;
}

/**
 * `after` is `before` with an edit in it; when it has more than `max` characters, the edit's own
 * characters are left out from its end until it fits, never a part of one. Returns the text kept,
 * where the caret goes, and how many characters were left out (0: nothing was cut).
 */
export function cutEdit(before: string, after: string, max: number): { text: string; caret: number; left: number } {
  const all = characters(after);
  if (all.length <= max) return { text: after, caret: -1, left: 0 };
  let start = 0;
  while (start < before.length && start < after.length && before[start] === after[start]) start++;
  let tail = 0;
  while (
    tail < before.length - start &&
    tail < after.length - start &&
    before[before.length - 1 - tail] === after[after.length - 1 - tail]
  )
    tail++;
  const end = after.length - tail;
  // The edit's characters: those that begin inside what it put in.
  const added = all.filter((c) => c.index >= start && c.index < end);
  for (let keep = Math.max(0, added.length - (all.length - max)); keep >= 0; keep--) {
    const cutAt = keep < added.length ? added[keep].index : end;
    const text = after.slice(0, cutAt) + after.slice(end);
    if (charCount(text) > max && keep > 0) continue;
    const left = charCount(after.slice(cutAt, end));
    return left > 0 ? { text, caret: cutAt, left } : { text: after, caret: -1, left: 0 };
  }
  return { text: after, caret: -1, left: 0 };
}

/** The first field over its limit, as a sentence; null when every field fits. */
export function overLimit(fields: { label: string; value: string; max: number }[]): string | null {
  const f = fields.find((x) => charCount(x.value) > x.max);
  return f ? `Shorten ${f.label} to at most ${f.max} characters (it has ${charCount(f.value)}).` : null;
}
