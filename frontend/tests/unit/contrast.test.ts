// Every colour pair the style sheet sets, read from it in both themes: text at least 4.5:1 against
// what it sits on, the edges and fills that mark a control at least 3:1.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

type Rgba = [number, number, number, number];

export function parseColour(text: string): Rgba | null {
  const t = text.trim().toLowerCase();
  if (t === 'white') return [255, 255, 255, 1];
  if (t === 'black') return [0, 0, 0, 1];
  let m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/.exec(t);
  if (m) {
    const h = m[1].length === 3 ? [...m[1]].map((c) => c + c).join('') : m[1];
    return [parseInt(h.slice(0, 2), 16), parseInt(h.slice(2, 4), 16), parseInt(h.slice(4, 6), 16), 1];
  }
  m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/.exec(t);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3]), m[4] === undefined ? 1 : Number(m[4])] : null;
}

/** `top` laid over the opaque `under`. */
function over(top: Rgba, under: Rgba): Rgba {
  const a = top[3];
  return [0, 1, 2].map((i) => top[i] * a + under[i] * (1 - a)).concat(1) as Rgba;
}

function luminance(c: Rgba): number {
  const [r, g, b] = c.slice(0, 3).map((v) => {
    const s = v / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrast(fg: Rgba, bg: Rgba): number {
  const f = luminance(over(fg, bg)),
    b = luminance(bg);
  return (Math.max(f, b) + 0.05) / (Math.min(f, b) + 0.05);
}

const CSS = readFileSync(new URL('../../src/style.css', import.meta.url), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
type Rule = { selector: string; decls: Map<string, string> };
const RULES: Rule[] = [
  ...CSS.replace(/@keyframes[^{]*\{(?:[^{}]*\{[^}]*\})*\s*\}/g, '').matchAll(/([^{}]+)\{([^}]*)\}/g),
].map((m) => ({
  selector: m[1].trim(),
  decls: new Map([...m[2].matchAll(/([\w-]+)\s*:\s*([^;]+)/g)].map((d) => [d[1], d[2].trim()])),
}));
const DARK = '[data-theme="dark"]';
const rootVars = RULES.find((r) => r.selector === ':root')!.decls;
const darkVars = RULES.find((r) => r.selector === DARK)!.decls;
const vars = (m: Map<string, string>) => new Map([...m].filter(([k]) => k.startsWith('--')));
const THEMES = { light: vars(rootVars), dark: new Map([...vars(rootVars), ...vars(darkVars)]) };
type Theme = keyof typeof THEMES;

function resolve(value: string, theme: Theme): string {
  return value.replace(/var\((--[\w-]+)\)/g, (_, v: string) =>
    resolve(THEMES[theme].get(v) ?? `<missing ${v}>`, theme),
  );
}
/** The colours a value names (a gradient names several), resolved in `theme`. */
function colours(value: string, theme: Theme): Rgba[] {
  const text = resolve(value, theme);
  return [...text.matchAll(/#[0-9a-fA-F]{3,6}\b|rgba?\([^)]*\)|\b(?:white|black)\b/g)]
    .map((m) => parseColour(m[0])!)
    .filter(Boolean);
}

/** The rules that apply to an element in `theme`: a dark rule for the same selector comes on top. */
function rulesIn(theme: Theme): Rule[] {
  const out: Rule[] = [];
  for (const r of RULES) {
    if (r.selector.startsWith(':root') || r.selector === DARK) continue;
    if (r.selector.startsWith(DARK)) {
      if (theme === 'dark' && !RULES.some((b) => `${DARK} ${b.selector}` === r.selector))
        out.push({ ...r, selector: r.selector.slice(DARK.length).trim() });
      continue;
    }
    const dark = theme === 'dark' ? RULES.find((d) => d.selector === `${DARK} ${r.selector}`) : undefined;
    out.push(dark ? { selector: r.selector, decls: new Map([...r.decls, ...dark.decls]) } : r);
  }
  return out;
}

// Shapes that hold no text.
const DECORATION = /brand-mark|\.progress|toggle-track|scrollbar/;
// Parts that never sit on the page's surfaces: the test layer is black.
const ON_BLACK = /^\.test-|\.frame\.fullscreen/;
const textColour = (r: Rule) => r.decls.get('color') ?? (/\btext\b/.test(r.selector) ? r.decls.get('fill') : undefined);
const background = (r: Rule) => r.decls.get('background') ?? r.decls.get('background-color');
const opaque = (cs: Rgba[]) => cs.length > 0 && cs.every((c) => c[3] === 1);

type Pair = { where: string; fg: Rgba; bg: Rgba; ratio: number };
function textPairs(theme: Theme): Pair[] {
  const v = (name: string) => colours(`var(${name})`, theme)[0];
  const surfaces = [v('--bg'), v('--surface')];
  const out: Pair[] = [];
  const add = (where: string, fg: Rgba, bg: Rgba) => out.push({ where, fg, bg, ratio: contrast(fg, bg) });
  for (const r of rulesIn(theme)) {
    const fgText = textColour(r);
    const bgText = background(r);
    const fgs = fgText && !/inherit|currentcolor|transparent/.test(fgText) ? colours(fgText, theme) : [];
    const bgs = bgText ? colours(bgText, theme) : [];
    if (fgs.length && opaque(bgs)) {
      for (const f of fgs) for (const b of bgs) add(r.selector, f, b);
    } else if (ON_BLACK.test(r.selector)) {
      for (const f of fgs) add(r.selector, f, [0, 0, 0, 1]);
    } else if (fgs.length) {
      // A text colour alone sits on the page or on a card.
      for (const f of fgs)
        for (const b of surfaces) add(`${r.selector} on ${b === surfaces[0] ? 'bg' : 'surface'}`, f, b);
    } else if (opaque(bgs) && !r.decls.has('color') && !DECORATION.test(r.selector)) {
      // A background alone carries the text of the rule it changes (".btn:hover" that of ".btn"),
      // else the ordinary and the quieter text.
      const base = RULES.find(
        (x) =>
          x.selector ===
          r.selector
            .split(',')[0]
            .replace(/:(hover|focus-visible|focus)\b/g, '')
            .trim(),
      );
      const own = base && textColour(base) ? colours(textColour(base)!, theme) : [];
      const texts: [string, Rgba][] = own.length
        ? own.map((c) => [base!.selector, c])
        : [
            ['--text', v('--text')],
            ['--text-muted', v('--text-muted')],
          ];
      for (const b of bgs) for (const [t, c] of texts) add(`${t} on ${r.selector}`, c, b);
    }
  }
  // Texts of one rule that land on another's background.
  const across: [string, string, string][] = [
    ['--accent', '--primary-soft', 'a chosen option while the pointer is on it'],
    ['--text-muted', '--primary-soft', 'a hint in a highlighted option or a selected row'],
    ['--accent', '--bg', 'a link in a hovered row'],
  ];
  for (const [f, b, where] of across) add(where, v(f), v(b));
  return out;
}

/** Edges and fills that show where a control is and what state it is in, against the surfaces around them. */
function boundaryPairs(theme: Theme): Pair[] {
  const v = (name: string) => colours(`var(${name})`, theme)[0];
  const surfaces = [v('--bg'), v('--surface')];
  const edge = (selector: string, prop: string) => {
    const r = rulesIn(theme).find((x) => x.selector === selector);
    if (!r?.decls.get(prop)) throw new Error(`${selector} sets no ${prop}`);
    return colours(r.decls.get(prop)!, theme);
  };
  const controls: [string, string][] = [
    [
      'input[type="text"], input[type="search"], input[type="number"], input[type="date"], input:not([type]), textarea, select',
      'border',
    ],
    ['.btn', 'border'],
    ['.select-button', 'border'],
    ['.segmented', 'border'],
    ['.toggle-track', 'background'],
    ['.toggle[aria-checked="true"] .toggle-track', 'background'],
    [':focus-visible', 'outline'],
    ['input:focus, textarea:focus, select:focus', 'border-color'],
  ];
  const out: Pair[] = [];
  for (const [selector, prop] of controls) {
    for (const c of edge(selector, prop))
      for (const b of surfaces) out.push({ where: `${selector} ${prop}`, fg: c, bg: b, ratio: contrast(c, b) });
  }
  return out;
}

describe('colour contrast', () => {
  it.each<[string, string, number]>([
    ['#ffffff', '#000000', 21],
    ['#767676', '#ffffff', 4.54],
    ['#2563eb', '#1e293b', 2.83],
    ['rgba(255, 255, 255, 0.5)', '#000000', 5.28],
  ])('%s on %s is %d:1', (fg, bg, ratio) => {
    expect(contrast(parseColour(fg)!, parseColour(bg)!)).toBeCloseTo(ratio, 2);
  });

  it('reads both themes from the style sheet, the dark one over the light', () => {
    expect(THEMES.light.get('--bg')).toBe('#f6f8fa');
    expect(THEMES.dark.get('--bg')).toBe('#0f172a');
    expect(THEMES.dark.get('--radius')).toBe('8px');
    expect(textPairs('light').length).toBeGreaterThan(20);
  });

  const show = (p: Pair[]) => p.map((x) => `${x.where}: ${x.ratio.toFixed(2)}:1`);
  it.each<[Theme]>([['light'], ['dark']])('every text in the %s theme is at least 4.5:1', (theme) => {
    expect(show(textPairs(theme).filter((p) => p.ratio < 4.5))).toEqual([]);
  });
  it.each<[Theme]>([['light'], ['dark']])('every control edge in the %s theme is at least 3:1', (theme) => {
    expect(show(boundaryPairs(theme).filter((p) => p.ratio < 3))).toEqual([]);
  });
});
