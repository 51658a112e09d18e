// A small PDF 1.4 writer: pages of text and simple vector lines and rectangles. Text is set in
// the embedded report fonts, subset to the glyphs the document uses, with a character map back
// to Unicode so that the text can be searched and copied exactly. A character no font has is
// drawn as U+FFFD, listed by `uncovered()`, and still read back as itself.
import { FONT_NAMES, reportFont, type Face, type Font } from './fonts';
import { shape, type Glyph } from './shaping';
import { subsetTrueType, type TrueTypeFont } from './truetype';

export type { Font };

const FONT_KEY: Record<Face, string> = { regular: 'F1', bold: 'F2', cjk: 'F3', hangul: 'F4', symbols: 'F5' };

/** A text string for the document information and marked content: UTF-16BE in hex. */
export function pdfTextString(text: string): string {
  let hex = '<FEFF';
  for (let i = 0; i < text.length; i++) hex += text.charCodeAt(i).toString(16).padStart(4, '0').toUpperCase();
  return hex + '>';
}

const num = (n: number) => (Number.isFinite(n) ? Number(n.toFixed(2)).toString() : '0');

const advance = (g: Glyph) => {
  const f = reportFont(g.face);
  return f.advance(g.gid) / f.unitsPerEm;
};

/** Width of a text in points as the report fonts set it. */
export function textWidth(text: string, size: number, font: Font = 'regular'): number {
  let w = 0;
  for (const g of shape(text, font).glyphs) w += advance(g);
  return w * size;
}

/** The glyphs one face has drawn in a document, each with its text; entry i has the code i + 1. */
class FontUse {
  readonly glyphs: Glyph[] = [];
  private readonly codes = new Map<string, number>();
  constructor(readonly font: TrueTypeFont) {}

  code(g: Glyph): number {
    const key = `${g.gid}:${g.text}`;
    let c = this.codes.get(key);
    if (c === undefined) {
      this.glyphs.push(g);
      c = this.glyphs.length;
      this.codes.set(key, c);
    }
    return c;
  }
}

class FontSet {
  readonly used = new Map<Face, FontUse>();
  readonly missing = new Set<string>();

  use(face: Face): FontUse {
    let u = this.used.get(face);
    if (!u) {
      u = new FontUse(reportFont(face));
      this.used.set(face, u);
    }
    return u;
  }
}

export class PdfPage {
  readonly ops: string[] = [];
  constructor(
    readonly width: number,
    readonly height: number,
    private readonly fonts: FontSet,
  ) {}

  /** Text with its baseline at (x, y), y measured from the top of the page. */
  text(x: number, y: number, text: string, size = 10, font: Font = 'regular', gray = 0): this {
    const { glyphs, missing } = shape(text, font);
    // One run of codes per face in turn; each run starts where the one before it ended.
    let runs = '',
      face: Face | null = null,
      hex = '';
    const flush = () => {
      if (face) runs += ` /${FONT_KEY[face]} ${num(size)} Tf ${hex}> Tj`;
    };
    for (const g of glyphs) {
      if (g.face !== face) {
        flush();
        face = g.face;
        hex = '<';
      }
      hex += this.fonts.use(g.face).code(g).toString(16).padStart(4, '0').toUpperCase();
    }
    flush();
    for (const m of missing) this.fonts.missing.add(m);
    if (runs) this.ops.push(`BT ${num(gray)} g ${num(x)} ${num(this.height - y)} Td${runs} ET`);
    return this;
  }

  line(x1: number, y1: number, x2: number, y2: number, width = 0.5, gray = 0): this {
    this.ops.push(
      `${num(gray)} G ${num(width)} w ${num(x1)} ${num(this.height - y1)} m ${num(x2)} ${num(this.height - y2)} l S`,
    );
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
    const path =
      `${num(first[0])} ${num(this.height - first[1])} m ` +
      rest.map(([x, y]) => `${num(x)} ${num(this.height - y)} l`).join(' ');
    this.ops.push(`${rgb.map(num).join(' ')} RG ${num(width)} w ${path} S`);
    return this;
  }

  content(): string {
    return this.ops.join('\n') + '\n';
  }
}

/** Six capital letters naming a subset, the same for the same characters. */
function subsetTag(glyphs: Glyph[]): string {
  let h = 0x811c9dc5;
  for (const g of glyphs) h = Math.imul(h ^ g.gid, 0x01000193) >>> 0;
  let tag = '';
  for (let i = 0; i < 6; i++) {
    tag += String.fromCharCode(65 + (h % 26));
    h = Math.floor(h / 26) + i * 7919;
  }
  return tag;
}

function utf16Hex(ch: string): string {
  let hex = '';
  for (let i = 0; i < ch.length; i++) hex += ch.charCodeAt(i).toString(16).padStart(4, '0').toUpperCase();
  return hex;
}

const hex4 = (n: number) => n.toString(16).padStart(4, '0').toUpperCase();

function toUnicodeCMap(texts: string[]): string {
  const lines = [
    '/CIDInit /ProcSet findresource begin',
    '12 dict begin',
    'begincmap',
    '/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def',
    '/CMapName /Adobe-Identity-UCS def',
    '/CMapType 2 def',
    '1 begincodespacerange',
    '<0000> <FFFF>',
    'endcodespacerange',
  ];
  for (let from = 0; from < texts.length; from += 100) {
    const block = texts.slice(from, from + 100);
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
  constructor(
    readonly title = '',
    readonly pageWidth = 595.28,
    readonly pageHeight = 841.89,
  ) {}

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
    const add = (...body: Part[]) => objects.push(body);
    // 1 catalog, 2 pages, 3 info; the ids of the rest follow from the order they are added in.
    add('<< /Type /Catalog /Pages 2 0 R >>');
    add(''); // the page tree, once the page ids are known
    add(`<< /Title ${pdfTextString(this.title)} /Producer (Tessellane) >>`);

    const fontRefs: string[] = [];
    for (const [font, use] of this.fonts.used) {
      const f = use.font;
      const scale = 1000 / f.unitsPerEm;
      const name = `${subsetTag(use.glyphs)}+${FONT_NAMES[font]}`;
      const subset = subsetTrueType(
        f,
        use.glyphs.map((g) => g.gid),
      );
      const widths = use.glyphs.map((g) => Math.round(f.advance(g.gid) * scale));
      const base = objects.length + 1;
      // Type 0 font, its CID font, the descriptor, the font file, the map back to Unicode.
      add(
        `<< /Type /Font /Subtype /Type0 /BaseFont /${name} /Encoding /Identity-H /DescendantFonts [${base + 1} 0 R] /ToUnicode ${base + 4} 0 R >>`,
      );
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
      add(
        `<< /Length ${subset.bytes.length} /Length1 ${subset.bytes.length} >>\nstream\n`,
        subset.bytes,
        '\nendstream',
      );
      const cmap = toUnicodeCMap(use.glyphs.map((g) => g.text));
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
    objects[1] = [
      `<< /Type /Pages /Kids [${pageIds.map((id) => `${id} 0 R`).join(' ')}] /Count ${this.pages.length} >>`,
    ];

    const parts: Part[] = [];
    let size = 0;
    const put = (p: Part) => {
      parts.push(p);
      size += p.length;
    };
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
      else {
        out.set(p, at);
        at += p.length;
      }
    }
    return out;
  }
}
