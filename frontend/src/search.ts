// Search that ignores case and diacritics, so "muller" finds "Müller" and "zoe" finds "ZOÉ".

const MARKS = /\p{M}+/gu;
// Letters that carry their stroke or ligature in the letter itself, not as a combining mark.
const OWN_LETTERS: Record<string, string> = {
  ß: 'ss',
  æ: 'ae',
  œ: 'oe',
  ø: 'o',
  ł: 'l',
  đ: 'd',
  ð: 'd',
  þ: 'th',
  ı: 'i',
  ħ: 'h',
  ŧ: 't',
};
const OWN = /[ßæœøłđðþıħŧ]/g;
const ASCII = /^[\x00-\x7f]*$/;

/** The text as search compares it: compatibility-decomposed, marks removed, lower case. */
export function fold(text: string): string {
  if (ASCII.test(text)) return text.toLowerCase();
  return text
    .normalize('NFKD')
    .replace(MARKS, '')
    .toLowerCase()
    .replace(OWN, (c) => OWN_LETTERS[c]);
}

/** The words of a query, folded; no words means everything matches. */
export function queryWords(query: string): string[] {
  return fold(query).split(/\s+/).filter(Boolean);
}

/** True when every word occurs in the folded text `hay`. */
export function matchesWords(hay: string, words: readonly string[]): boolean {
  for (const w of words) if (!hay.includes(w)) return false;
  return true;
}
