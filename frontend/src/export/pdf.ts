// A small PDF 1.4 writer: pages of text and simple vector lines and rectangles. Text is set in
// the embedded report fonts, subset to the characters the document uses, with a character map
// back to Unicode so that the text can be searched and copied exactly. A character the fonts
// lack is drawn as U+FFFD, listed by `uncovered()`, and kept as the span's actual text.
import { FONT_NAMES, reportFont, type Font } from './fonts';
import { subsetTrueType, type TrueTypeFont } from './truetype';

export type { Font };

const FONT_KEY: Record<Font, string> = { regular: 'F1', bold: 'F2' };
const MARKER = '\ufffd';

/** A text string for the document information and marked content: UTF-16BE in hex. */
export function pdfTextString(text: string): string {
  let hex = '<FEFF';
  for (let i = 0; i < text.length; i++) hex += text.charCodeAt(i).toString(16).padStart(4, '0').toUpperCase();
  return hex + '>';
}

const num = (n: number) => (Number.isFinite(n) ? Number(n.toFixed(2)).toString() : '0');

export interface Shaped {
  /** What is drawn, one character at a time: the text's own, or MARKER where the font has none. */
  drawn: string[];
  missing: string[];
}

/**
 * The characters a font draws for `text`: composed first; a character the font lacks whole may
 * still be drawn from its decomposition (letter and combining marks). Controls become blanks.
 */
export function shape(text: string, font: TrueTypeFont): Shaped {
  const drawn: string[] = [], missing: string[] = [];
  for (const ch of text.normalize('NFC')) {
    const c = ch.codePointAt(0)!;
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) { drawn.push(' '); continue; }
    if (font.glyph(c) !== 0) { drawn.push(ch); continue; }
    const parts = [...ch.normalize('NFD')];
    if (parts.length > 1 && parts.every((p) => font.glyph(p.codePointAt(0)!) !== 0)) { drawn.push(...parts); continue; }
    drawn.push(MARKER);
    missing.push(ch);
  }
  return { drawn, missing };
}

/** Width of a text in points as the report fonts set it. */
export function textWidth(text: string, size: number, font: Font = 'regular'): number {
  const f = reportFont(font);
  let w = 0;
  for (const ch of shape(text, f).drawn) w += f.advance(f.glyph(ch.codePointAt(0)!));
  return (w / f.unitsPerEm) * size;
}

/** The characters one font has drawn in a document; character i has the code i + 1. */
class FontUse {
  readonly chars: string[] = [];
  private readonly codes = new Map<string, number>();
  constructor(readonly font: TrueTypeFont) {}

  code(ch: string): number {
    let c = this.codes.get(ch);
    if (c === undefined) { this.chars.push(ch); c = this.chars.length; this.codes.set(ch, c); }
    return c;
  }
}

class FontSet {
  readonly used = new Map<Font, FontUse>();
  readonly missing = new Set<string>();

  use(font: Font): FontUse {
    let u = this.used.get(font);
    if (!u) { u = new FontUse(reportFont(font)); this.used.set(font, u); }
    return u;
  }
}

export class PdfPage {
  readonly ops: string[] = [];
  constructor(readonly width: number, readonly height: number, private readonly fonts: FontSet) {}

  /** Text with its baseline at (x, y), y measured from the top of the page. */
  text(x: number, y: number, text: string, size = 10, font: Font = 'regular', gray = 0): this {
    const use = this.fonts.use(font);
    const { drawn, missing } = shape(text, use.font);
    let hex = '<';
    for (const ch of drawn) hex += use.code(ch).toString(16).padStart(4, '0').toUpperCase();
    const op = `BT ${num(gray)} g /${FONT_KEY[font]} ${num(size)} Tf ${num(x)} ${num(this.height - y)} Td ${hex}> Tj ET`;
    for (const m of missing) this.fonts.missing.add(m);
    // Copying or searching the text still gives what was written, not the marker.
    this.ops.push(missing.length ? `/Span << /ActualText ${pdfTextString(text.normalize('NFC'))} >> BDC ${op} EMC` : op);
    return this;
  }

  line(x1: number, y1: number, x2: number, y2: number, width = 0.5, gray = 0): this {
    this.ops.push(`${num(gray)} G ${num(width)} w ${num(x1)} ${num(this.height - y1)} m ${num(x2)} ${num(this.height - y2)} l S`);
    return this;
  }

  rect(x: number, y: number, w: number, h: number, fillGray: number): this {
    this.ops.push(`${num(fillGray)} g ${num(x)} ${num(this.height - y - h)} ${num(w)} ${num(h)} re f`);
    return this;
  }

  /** An open path through the points, stroked in an RGB colour (0..1). */
  polyline(points: [number, number][], rgb: [number, number, number], width = 1): this {
    if (points.length < 2) return this;
    const [first, ...rest] = points;
    const path = `${num(first[0])} ${num(this.height - first[1])} m ` + rest.map(([x, y]) => `${num(x)} ${num(this.height - y)} l`).join(' ');
    this.ops.push(`${rgb.map(num).join(' ')} RG ${num(width)} w ${path} S`);
    return this;
  }

  content(): string {
    return this.ops.join('\n') + '\n';
  }
}

/** Six capital letters naming a subset, the same for the same characters. */
function subsetTag(chars: string[]): string {
  let h = 0x811c9dc5;
  for (const ch of chars.join('')) h = Math.imul(h ^ ch.codePointAt(0)!, 0x01000193) >>> 0;
  let tag = '';
  for (let i = 0; i < 6; i++) { tag += String.fromCharCode(65 + (h % 26)); h = Math.floor(h / 26) + i * 7919; }
  return tag;
}

function utf16Hex(ch: string): string {
  let hex = '';
  for (let i = 0; i < ch.length; i++) hex += ch.charCodeAt(i).toString(16).padStart(4, '0').toUpperCase();
  return hex;
}

const hex4 = (n: number) => n.toString(16).padStart(4, '0').toUpperCase();

function toUnicodeCMap(chars: string[]): string {
  const lines = [
    '/CIDInit /ProcSet findresource begin', '12 dict begin', 'begincmap',
    '/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def',
    '/CMapName /Adobe-Identity-UCS def', '/CMapType 2 def',
    '1 begincodespacerange', '<0000> <FFFF>', 'endcodespacerange',
  ];
  for (let from = 0; from < chars.length; from += 100) {
    const block = chars.slice(from, from + 100);
    lines.push(`${block.length} beginbfchar`);
    block.forEach((ch, i) => lines.push(`<${hex4(from + i + 1)}> <${utf16Hex(ch)}>`));
    lines.push('endbfchar');
  }
  lines.push('endcmap', 'CMapName currentdict /CMap defineresource pop', 'end', 'end');
  return lines.join('\n') + '\n';
}

type Part = string | Uint8Array;

export class PdfDocument {
  readonly pages: PdfPage[] = [];
  private readonly fonts = new FontSet();
  constructor(readonly title = '', readonly pageWidth = 595.28, readonly pageHeight = 841.89) {}

  addPage(): PdfPage {
    const p = new PdfPage(this.pageWidth, this.pageHeight, this.fonts);
    this.pages.push(p);
    return p;
  }

  /** The characters drawn so far that the fonts lack, each once, in the order first met. */
  uncovered(): string[] {
    return [...this.fonts.missing];
  }

  /** The whole file: ASCII except inside the embedded font files. */
  bytes(): Uint8Array {
    if (this.pages.length === 0) this.addPage();
    const objects: Part[][] = [];
    const add = (...body: Part[]) => objects.push(body) ;
    // 1 catalog, 2 pages, 3 info; the ids of the rest follow from the order they are added in.
    add('<< /Type /Catalog /Pages 2 0 R >>');
    add(''); // the page tree, once the page ids are known
    add(`<< /Title ${pdfTextString(this.title)} /Producer (Tessellane) >>`);

    const fontRefs: string[] = [];
    for (const [font, use] of this.fonts.used) {
      const f = use.font;
      const scale = 1000 / f.unitsPerEm;
      const name = `${subsetTag(use.chars)}+${FONT_NAMES[font]}`;
      const subset = subsetTrueType(f, use.chars.map((ch) => f.glyph(ch.codePointAt(0)!)));
      const widths = use.chars.map((ch) => Math.round(f.advance(f.glyph(ch.codePointAt(0)!)) * scale));
      const base = objects.length + 1;
      // Type 0 font, its CID font, the descriptor, the font file, the map back to Unicode.
      add(`<< /Type /Font /Subtype /Type0 /BaseFont /${name} /Encoding /Identity-H /DescendantFonts [${base + 1} 0 R] /ToUnicode ${base + 4} 0 R >>`);
      add(
        `<< /Type /Font /Subtype /CIDFontType2 /BaseFont /${name} ` +
        '/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> ' +
        `/FontDescriptor ${base + 2} 0 R /CIDToGIDMap /Identity /DW ${Math.round(f.advance(0) * scale)} /W [1 [${widths.join(' ')}]] >>`,
      );
      add(
        `<< /Type /FontDescriptor /FontName /${name} /Flags 4 ` +
        `/FontBBox [${f.bbox.map((b) => Math.round(b * scale)).join(' ')}] /ItalicAngle ${num(f.italicAngle)} ` +
        `/Ascent ${Math.round(f.ascent * scale)} /Descent ${Math.round(f.descent * scale)} ` +
        `/CapHeight ${Math.round(f.capHeight * scale)} /StemV ${font === 'bold' ? 120 : 80} /FontFile2 ${base + 3} 0 R >>`,
      );
      add(`<< /Length ${subset.bytes.length} /Length1 ${subset.bytes.length} >>\nstream\n`, subset.bytes, '\nendstream');
      const cmap = toUnicodeCMap(use.chars);
      add(`<< /Length ${cmap.length} >>\nstream\n${cmap}endstream`);
      fontRefs.push(`/${FONT_KEY[font]} ${base} 0 R`);
    }

    const pageIds: number[] = [];
    for (const p of this.pages) {
      const content = p.content();
      const id = objects.length + 1;
      pageIds.push(id);
      add(
        `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${num(p.width)} ${num(p.height)}] ` +
        `/Resources << /Font << ${fontRefs.join(' ')} >> >> /Contents ${id + 1} 0 R >>`,
      );
      add(`<< /Length ${content.length} >>\nstream\n${content}endstream`);
    }
    objects[1] = [`<< /Type /Pages /Kids [${pageIds.map((id) => `${id} 0 R`).join(' ')}] /Count ${this.pages.length} >>`];

    const parts: Part[] = [];
    let size = 0;
    const put = (p: Part) => { parts.push(p); size += p.length; };
    put('%PDF-1.4\n%\u00e2\u00e3\u00cf\u00d3\n');
    const offsets: number[] = [];
    objects.forEach((body, i) => {
      offsets.push(size);
      put(`${i + 1} 0 obj\n`);
      body.forEach(put);
      put('\nendobj\n');
    });
    const xref = size;
    const count = objects.length + 1;
    put(`xref\n0 ${count}\n0000000000 65535 f \n`);
    for (const at of offsets) put(`${String(at).padStart(10, '0')} 00000 n \n`);
    put(`trailer\n<< /Size ${count} /Root 1 0 R /Info 3 0 R >>\nstartxref\n${xref}\n%%EOF\n`);

    // Strings hold single-byte characters only (the binary comment line included).
    const out = new Uint8Array(size);
    let at = 0;
    for (const p of parts) {
      if (typeof p === 'string') for (let i = 0; i < p.length; i++) out[at++] = p.charCodeAt(i) & 0xff;
      else { out.set(p, at); at += p.length; }
    }
    return out;
  }
}
