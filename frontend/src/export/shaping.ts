// From a line of text to the glyphs a PDF draws, left to right: Arabic letters take the form
// their neighbours call for, right-to-left runs are laid out in their visual order, and each
// character comes from the first face that has it. Every glyph keeps the text it stands for, so
// that a reader of the file gets the text back as it was written.
import bidiFactory from 'bidi-js';
import { FACES_FOR, hasFace, reportFont, type Face, type Font } from './fonts';
import { characters } from '../limits';

const MARKER = '\ufffd';

export interface Glyph {
  face: Face;
  gid: number;
  /** What the glyph stands for: its own character, the letters of a ligature or a form. */
  text: string;
}

interface Shaped {
  glyphs: Glyph[];
  /** Characters no face has, drawn as MARKER. */
  missing: string[];
}

const bidi = bidiFactory();

// Joining and presentation forms, read off the presentation-form blocks themselves: each
// letter's forms stand together in the order isolated, final, initial, medial, so a letter
// with four forms joins on both sides and one with two joins only the letter before it.
interface Forms {
  isolated: string;
  final?: string;
  initial?: string;
  medial?: string;
}
const FORMS = new Map<string, Forms>();
const LAM_ALEF = new Map<string, Forms>(); // keyed by the alef that follows lam
(() => {
  const groups: [string, string[]][] = [];
  for (const [from, to] of [
    [0xfe80, 0xfefc],
    [0xfb50, 0xfbff],
  ]) {
    for (let c = from; c <= to; c++) {
      const form = String.fromCodePoint(c);
      const base = form.normalize('NFKC');
      const last = groups[groups.length - 1];
      if (last && last[0] === base) last[1].push(form);
      else groups.push([base, [form]]);
    }
  }
  for (const [base, forms] of groups) {
    const [isolated, final, initial, medial] = forms;
    const entry: Forms =
      forms.length === 4
        ? { isolated, final, initial, medial }
        : forms.length === 2
          ? { isolated, final }
          : { isolated };
    if (base.length === 1 && /\p{Script=Arabic}/u.test(base) && !FORMS.has(base) && forms.length !== 3)
      FORMS.set(base, entry);
    if (base.length === 2 && base[0] === '\u0644' && forms.length === 2) LAM_ALEF.set(base[1], entry);
  }
})();

const TATWEEL = '\u0640',
  ZWJ = '\u200d',
  LAM = '\u0644';
const joinsBoth = (ch: string | undefined) => ch === TATWEEL || ch === ZWJ || FORMS.get(ch ?? '')?.medial !== undefined;
const joinsBefore = (ch: string | undefined) =>
  ch === TATWEEL || ch === ZWJ || FORMS.get(ch ?? '')?.final !== undefined;

/** Characters that draw nothing: joiners, variation selectors, direction marks. */
const INVISIBLE =
  /^[\u00ad\u034f\u061c\u115f\u1160\u17b4\u17b5\u180b-\u180f\u200b-\u200f\u202a-\u202e\u2060-\u206f\ufe00-\ufe0f\ufeff]$|^[\u{e0000}-\u{e0fff}]$/u;

/** One character cluster of the line in logical order, with what it draws and where it began. */
interface Cluster {
  at: number;
  draw: string[];
  /** The text each drawn character stands for; the last takes the cluster's invisible ones. */
  text: string[];
}

function clusters(line: string): Cluster[] {
  const out: Cluster[] = [];
  for (const { segment, index } of characters(line)) {
    const c: Cluster = { at: index, draw: [], text: [] };
    for (const ch of segment) {
      const code = ch.codePointAt(0)!;
      if (INVISIBLE.test(ch)) {
        if (c.text.length) c.text[c.text.length - 1] += ch;
        else (c.text.push(ch), c.draw.push(''));
        continue;
      }
      // Controls are drawn as blanks.
      const drawn = code < 0x20 || (code >= 0x7f && code < 0xa0) ? ' ' : ch;
      c.draw.push(drawn);
      c.text.push(ch);
    }
    out.push(c);
  }
  return out;
}

/** Arabic letters in the form their neighbours call for; lam and alef become one glyph. */
function joinArabic(cs: Cluster[]): Cluster[] {
  const letter = (c: Cluster | undefined) => c?.draw[0];
  const out: Cluster[] = [];
  for (let i = 0; i < cs.length; i++) {
    const c = cs[i];
    const ch = letter(c);
    const forms = FORMS.get(ch ?? '');
    if (!forms) {
      out.push(c);
      continue;
    }
    const before = joinsBoth(letter(cs[i - 1])) && forms.final !== undefined;
    const ligature = ch === LAM ? LAM_ALEF.get(letter(cs[i + 1]) ?? '') : undefined;
    if (ligature) {
      const alef = cs[++i];
      const drawn = (before ? ligature.final : undefined) ?? ligature.isolated;
      out.push({
        at: c.at,
        draw: [drawn, ...c.draw.slice(1), ...alef.draw.slice(1)],
        // Its text in the order the glyph is seen, as for every glyph of a right-to-left run:
        // readers turn such runs back into the order they were written.
        text: [alef.text[0] + c.text[0], ...c.text.slice(1), ...alef.text.slice(1)],
      });
      continue;
    }
    const after = forms.medial !== undefined && joinsBefore(letter(cs[i + 1]));
    const drawn =
      (before && after ? forms.medial : before ? forms.final : after ? forms.initial : undefined) ?? forms.isolated;
    out.push({ ...c, draw: [drawn, ...c.draw.slice(1)] });
  }
  return out;
}

/** The clusters in visual order, by the bidirectional algorithm's levels (its rule L2). */
function visualOrder(line: string, cs: Cluster[]): Cluster[] {
  if (
    !/[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufefc\u{10800}-\u{10fff}\u{1e800}-\u{1efff}\u200f\u202b\u202e\u2067]/u.test(
      line,
    )
  )
    return cs;
  const resolved = bidi.getEmbeddingLevels(line, 'auto');
  const { levels } = resolved;
  const mirrored = bidi.getMirroredCharactersMap(line, levels);
  const at = cs.map((c) => ({ c, level: levels[c.at] }));
  for (const { c, level } of at) {
    const m = mirrored.get(c.at);
    if (level % 2 === 1 && m && c.draw.length === 1) c.draw = [m];
  }
  const top = Math.max(...at.map((x) => x.level));
  const lowestOdd = Math.min(...at.map((x) => x.level).filter((l) => l % 2 === 1), top + 1);
  for (let level = top; level >= lowestOdd; level--) {
    for (let i = 0; i < at.length; i++) {
      if (at[i].level < level) continue;
      let j = i;
      while (j + 1 < at.length && at[j + 1].level >= level) j++;
      at.splice(i, j - i + 1, ...at.slice(i, j + 1).reverse());
      i = j;
    }
  }
  return at.map((x) => x.c);
}

/** The face of `font`'s chain that has the character, or null. */
function faceFor(ch: string, font: Font): Face | null {
  const code = ch.codePointAt(0)!;
  for (const face of FACES_FOR[font]) if (hasFace(face) && reportFont(face).glyph(code) !== 0) return face;
  return null;
}

/** The glyphs of one line set in `font`, left to right. */
export function shape(text: string, font: Font): Shaped {
  const line = text.normalize('NFC');
  const glyphs: Glyph[] = [],
    missing: string[] = [];
  let pending = ''; // text of invisible characters before the first glyph
  const put = (face: Face, ch: string, stands: string) => {
    glyphs.push({ face, gid: reportFont(face).glyph(ch.codePointAt(0)!), text: pending + stands });
    pending = '';
  };
  for (const c of visualOrder(line, joinArabic(clusters(line)))) {
    c.draw.forEach((ch, k) => {
      const stands = c.text[k];
      if (ch === '') {
        // Nothing to draw: the text rides on the glyph before (or the next one).
        if (glyphs.length) glyphs[glyphs.length - 1].text += stands;
        else pending += stands;
        return;
      }
      const face = faceFor(ch, font);
      if (face) return put(face, ch, stands);
      // A character no face has whole may still be drawn as its letter and marks.
      const parts = [...ch.normalize('NFD')];
      const partFaces = parts.map((p) => faceFor(p, font));
      if (parts.length > 1 && partFaces.every((f) => f !== null)) {
        const suffix = stands.slice(ch.length);
        parts.forEach((p, i) => put(partFaces[i]!, p, i === parts.length - 1 ? p + suffix : p));
        return;
      }
      put(font, MARKER, stands);
      missing.push(ch);
    });
  }
  return { glyphs, missing };
}
