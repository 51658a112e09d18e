// TrueType fonts for the PDF writer: the character map, the metrics, and a subset holding only
// the glyphs a document draws, so a report embeds a few kilobytes of its font.

export interface TrueTypeFont {
  readonly bytes: Uint8Array;
  readonly unitsPerEm: number;
  readonly numGlyphs: number;
  readonly ascent: number;
  readonly descent: number;
  readonly capHeight: number;
  readonly italicAngle: number;
  readonly bbox: [number, number, number, number];
  /** Glyph of a code point; 0 (the missing-glyph shape) when the font has none. */
  glyph(codePoint: number): number;
  /** Advance width of a glyph in font units. */
  advance(gid: number): number;
}

interface TableRecord {
  offset: number;
  length: number;
}

function tables(
  bytes: Uint8Array,
  needed = ['head', 'hhea', 'hmtx', 'maxp', 'loca', 'glyf'],
): Map<string, TableRecord> {
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const version = v.getUint32(0);
  if (version !== 0x00010000 && version !== 0x74727565) throw new Error('not a TrueType font');
  const out = new Map<string, TableRecord>();
  const count = v.getUint16(4);
  for (let i = 0; i < count; i++) {
    const at = 12 + i * 16;
    const tag = String.fromCharCode(...bytes.subarray(at, at + 4));
    out.set(tag, { offset: v.getUint32(at + 8), length: v.getUint32(at + 12) });
  }
  for (const t of needed) {
    if (!out.has(t)) throw new Error(`font lacks its ${t} table`);
  }
  return out;
}

/** Code point to glyph, from the Unicode subtable (format 12 preferred, else format 4). */
function readCmap(v: DataView, at: number): Map<number, number> {
  const map = new Map<number, number>();
  const count = v.getUint16(at + 2);
  let best = -1,
    bestFormat = 0;
  for (let i = 0; i < count; i++) {
    const rec = at + 4 + i * 8;
    const platform = v.getUint16(rec),
      encoding = v.getUint16(rec + 2);
    const sub = at + v.getUint32(rec + 4);
    const format = v.getUint16(sub);
    const unicode = platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10));
    if (unicode && (format === 12 || (format === 4 && bestFormat !== 12))) {
      best = sub;
      bestFormat = format;
    }
  }
  if (best < 0) throw new Error('font has no Unicode character map');
  if (bestFormat === 12) {
    const groups = v.getUint32(best + 12);
    for (let g = 0; g < groups; g++) {
      const rec = best + 16 + g * 12;
      const start = v.getUint32(rec),
        end = v.getUint32(rec + 4),
        gid = v.getUint32(rec + 8);
      for (let c = start; c <= end; c++) map.set(c, gid + c - start);
    }
    return map;
  }
  const segs = v.getUint16(best + 6) / 2;
  const ends = best + 14,
    starts = ends + segs * 2 + 2,
    deltas = starts + segs * 2,
    ranges = deltas + segs * 2;
  for (let s = 0; s < segs; s++) {
    const end = v.getUint16(ends + s * 2),
      start = v.getUint16(starts + s * 2);
    const delta = v.getInt16(deltas + s * 2),
      rangeAt = ranges + s * 2,
      range = v.getUint16(rangeAt);
    for (let c = start; c <= end && c !== 0xffff; c++) {
      let gid: number;
      if (range === 0) gid = (c + delta) & 0xffff;
      else {
        const g = v.getUint16(rangeAt + range + (c - start) * 2);
        gid = g === 0 ? 0 : (g + delta) & 0xffff;
      }
      if (gid !== 0) map.set(c, gid);
    }
  }
  return map;
}

export function parseTrueType(bytes: Uint8Array): TrueTypeFont {
  const t = tables(bytes, ['head', 'hhea', 'hmtx', 'maxp', 'loca', 'glyf', 'cmap']);
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const head = t.get('head')!.offset,
    hhea = t.get('hhea')!.offset,
    hmtx = t.get('hmtx')!.offset;
  const numGlyphs = v.getUint16(t.get('maxp')!.offset + 4);
  const metrics = v.getUint16(hhea + 34);
  const cmap = readCmap(v, t.get('cmap')!.offset);
  const os2 = t.get('OS/2');
  const post = t.get('post');
  const ascent = v.getInt16(hhea + 4);
  const capHeight = os2 && v.getUint16(os2.offset) >= 2 && os2.length >= 90 ? v.getInt16(os2.offset + 88) : ascent;
  return {
    bytes,
    unitsPerEm: v.getUint16(head + 18),
    numGlyphs,
    ascent,
    descent: v.getInt16(hhea + 6),
    capHeight,
    italicAngle: post ? v.getInt32(post.offset + 4) / 65536 : 0,
    bbox: [v.getInt16(head + 36), v.getInt16(head + 38), v.getInt16(head + 40), v.getInt16(head + 42)],
    glyph: (c) => cmap.get(c) ?? 0,
    advance: (gid) => v.getUint16(hmtx + Math.min(gid, metrics - 1) * 4),
  };
}

/** A copy of a glyph's outline data; empty for a glyph without outline or beyond the font. */
export function glyphReader(bytes: Uint8Array): (gid: number) => Uint8Array {
  const t = tables(bytes);
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const loca = t.get('loca')!.offset,
    glyf = t.get('glyf')!.offset;
  const numGlyphs = v.getUint16(t.get('maxp')!.offset + 4);
  const longLoca = v.getInt16(t.get('head')!.offset + 50) === 1;
  return (gid) => {
    if (gid >= numGlyphs) return new Uint8Array(0);
    const a = longLoca ? v.getUint32(loca + gid * 4) : v.getUint16(loca + gid * 2) * 2;
    const b = longLoca ? v.getUint32(loca + gid * 4 + 4) : v.getUint16(loca + gid * 2 + 2) * 2;
    return bytes.slice(glyf + a, glyf + b);
  };
}

// Composite glyph flags.
const ARGS_ARE_WORDS = 0x0001,
  HAVE_SCALE = 0x0008,
  MORE_COMPONENTS = 0x0020;
const HAVE_XY_SCALE = 0x0040,
  HAVE_2X2 = 0x0080;

/** Positions (within the glyph) of the component glyph ids of a composite glyph. */
export function componentRefs(glyph: Uint8Array): number[] {
  if (glyph.length < 10) return [];
  const v = new DataView(glyph.buffer, glyph.byteOffset, glyph.byteLength);
  if (v.getInt16(0) >= 0) return [];
  const refs: number[] = [];
  let at = 10,
    flags: number;
  do {
    flags = v.getUint16(at);
    refs.push(at + 2);
    at += 4 + (flags & ARGS_ARE_WORDS ? 4 : 2);
    if (flags & HAVE_SCALE) at += 2;
    else if (flags & HAVE_XY_SCALE) at += 4;
    else if (flags & HAVE_2X2) at += 8;
  } while (flags & MORE_COMPONENTS);
  return refs;
}

interface Subset {
  /** The subset font file. */
  bytes: Uint8Array;
  /** How many glyphs it holds; the first `slots.length` are the requested ones, in order. */
  numGlyphs: number;
}

function checksum(b: Uint8Array): number {
  const padded = new Uint8Array((b.length + 3) & ~3);
  padded.set(b);
  const v = new DataView(padded.buffer);
  let sum = 0;
  for (let i = 0; i < padded.length; i += 4) sum = (sum + v.getUint32(i)) >>> 0;
  return sum;
}

/**
 * A font holding glyph 0 and then one glyph per entry of `slots` (original glyph ids, repeats
 * allowed), so glyph i + 1 of the subset draws slots[i]. The components of composite glyphs are
 * appended after them.
 */
export function subsetTrueType(font: TrueTypeFont, slots: number[]): Subset {
  const src = font.bytes;
  const t = tables(src);
  const v = new DataView(src.buffer, src.byteOffset, src.byteLength);
  const glyphBytes = glyphReader(src);

  const order = [0, ...slots];
  const placed = new Map<number, number>(); // original id of a component -> its new id
  const glyphs: Uint8Array[] = [];
  for (let i = 0; i < order.length; i++) {
    const g = glyphBytes(order[i]);
    const gv = new DataView(g.buffer, g.byteOffset, g.byteLength);
    for (const at of componentRefs(g)) {
      const old = gv.getUint16(at);
      let id = placed.get(old);
      if (id === undefined) {
        id = order.length;
        order.push(old);
        placed.set(old, id);
      }
      gv.setUint16(at, id);
    }
    glyphs.push(g);
  }
  const n = order.length;

  let glyfLength = 0;
  for (const g of glyphs) glyfLength += (g.length + 3) & ~3;
  const newGlyf = new Uint8Array(glyfLength);
  const newLoca = new DataView(new ArrayBuffer((n + 1) * 4));
  let pos = 0;
  glyphs.forEach((g, i) => {
    newLoca.setUint32(i * 4, pos);
    newGlyf.set(g, pos);
    pos += (g.length + 3) & ~3;
  });
  newLoca.setUint32(n * 4, pos);

  const hmtxAt = t.get('hmtx')!.offset;
  const metrics = v.getUint16(t.get('hhea')!.offset + 34);
  const newHmtx = new DataView(new ArrayBuffer(n * 4));
  order.forEach((gid, i) => {
    const inLong = gid < metrics;
    newHmtx.setUint16(i * 4, font.advance(gid));
    newHmtx.setInt16(
      i * 4 + 2,
      inLong ? v.getInt16(hmtxAt + gid * 4 + 2) : v.getInt16(hmtxAt + metrics * 4 + (gid - metrics) * 2),
    );
  });

  const copy = (tag: string) => {
    const r = t.get(tag)!;
    return src.slice(r.offset, r.offset + r.length);
  };
  const newHead = copy('head');
  const hv = new DataView(newHead.buffer);
  hv.setUint32(8, 0);
  hv.setInt16(50, 1);
  const newHhea = copy('hhea');
  new DataView(newHhea.buffer).setUint16(34, n);
  const newMaxp = copy('maxp');
  new DataView(newMaxp.buffer).setUint16(4, n);

  const out: [string, Uint8Array][] = [
    ['glyf', newGlyf],
    ['head', newHead],
    ['hhea', newHhea],
    ['hmtx', new Uint8Array(newHmtx.buffer)],
    ['loca', new Uint8Array(newLoca.buffer)],
    ['maxp', newMaxp],
  ];
  // Hinting programs, where the font has them, belong with the glyphs' own instructions.
  for (const tag of ['OS/2', 'cvt ', 'fpgm', 'prep']) if (t.has(tag)) out.push([tag, copy(tag)]);
  if (t.has('post')) {
    const post = copy('post').slice(0, 32);
    new DataView(post.buffer).setUint32(0, 0x00030000); // no glyph names
    out.push(['post', post]);
  }
  out.sort((a, b) => (a[0] < b[0] ? -1 : 1));

  const headerLength = 12 + out.length * 16;
  let total = headerLength;
  for (const [, b] of out) total += (b.length + 3) & ~3;
  const file = new Uint8Array(total);
  const fv = new DataView(file.buffer);
  let entrySelector = 0;
  while (2 ** (entrySelector + 1) <= out.length) entrySelector++;
  fv.setUint32(0, 0x00010000);
  fv.setUint16(4, out.length);
  fv.setUint16(6, 2 ** entrySelector * 16);
  fv.setUint16(8, entrySelector);
  fv.setUint16(10, out.length * 16 - 2 ** entrySelector * 16);
  let at = headerLength,
    headAt = 0;
  out.forEach(([tag, b], i) => {
    const rec = 12 + i * 16;
    for (let k = 0; k < 4; k++) file[rec + k] = tag.charCodeAt(k);
    fv.setUint32(rec + 4, checksum(b));
    fv.setUint32(rec + 8, at);
    fv.setUint32(rec + 12, b.length);
    if (tag === 'head') headAt = at;
    file.set(b, at);
    at += (b.length + 3) & ~3;
  });
  fv.setUint32(headAt + 8, (0xb1b0afba - checksum(file)) >>> 0);
  return { bytes: file, numGlyphs: n };
}
