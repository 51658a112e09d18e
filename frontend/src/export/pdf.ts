// A small PDF 1.4 writer: pages of text in the standard Helvetica faces and simple vector
// lines and rectangles. Texts are written in WinAnsi encoding; characters outside it become "?".

export type Font = 'regular' | 'bold';

interface Op {
  kind: 'text' | 'line' | 'rect' | 'polyline';
  data: string;
}

const FONT_KEY: Record<Font, string> = { regular: 'F1', bold: 'F2' };

/** WinAnsi codes for the characters of cp1252 that differ from Latin-1. */
const WIN_ANSI_EXTRA: Record<number, number> = {
  0x20ac: 0x80, 0x201a: 0x82, 0x0192: 0x83, 0x201e: 0x84, 0x2026: 0x85, 0x2020: 0x86, 0x2021: 0x87,
  0x02c6: 0x88, 0x2030: 0x89, 0x0160: 0x8a, 0x2039: 0x8b, 0x0152: 0x8c, 0x017d: 0x8e, 0x2018: 0x91,
  0x2019: 0x92, 0x201c: 0x93, 0x201d: 0x94, 0x2022: 0x95, 0x2013: 0x96, 0x2014: 0x97, 0x02dc: 0x98,
  0x2122: 0x99, 0x0161: 0x9a, 0x203a: 0x9b, 0x0153: 0x9c, 0x017e: 0x9e, 0x0178: 0x9f,
};

export function winAnsi(text: string): number[] {
  const out: number[] = [];
  for (const ch of text.normalize('NFC')) {
    const c = ch.codePointAt(0)!;
    if (c === 0x09) out.push(0x20);
    else if ((c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff)) out.push(c);
    else if (WIN_ANSI_EXTRA[c] !== undefined) out.push(WIN_ANSI_EXTRA[c]);
    else out.push(0x3f);
  }
  return out;
}

/** A PDF literal string of WinAnsi bytes, with the delimiters and backslash escaped. */
export function pdfString(text: string): string {
  let s = '(';
  for (const b of winAnsi(text)) {
    if (b === 0x28 || b === 0x29 || b === 0x5c) s += '\\' + String.fromCharCode(b);
    else if (b < 0x20 || b > 0x7e) s += '\\' + b.toString(8).padStart(3, '0');
    else s += String.fromCharCode(b);
  }
  return s + ')';
}

/** A text string for the document information, which is not in WinAnsi: UTF-16BE in hex. */
export function pdfTextString(text: string): string {
  let hex = '<FEFF';
  for (let i = 0; i < text.length; i++) hex += text.charCodeAt(i).toString(16).padStart(4, '0').toUpperCase();
  return hex + '>';
}

const num = (n: number) => (Number.isFinite(n) ? Number(n.toFixed(2)).toString() : '0');

// Helvetica widths (1/1000 em) for ASCII 32..126; other characters are taken as 556.
const HELV = [
  278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278, 556, 556, 556, 556,
  556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667, 611, 778,
  722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278,
  278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
  556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,
];

/** Approximate width of a text in points (bold taken as 8 % wider). */
export function textWidth(text: string, size: number, font: Font = 'regular'): number {
  let w = 0;
  for (const b of winAnsi(text)) w += b >= 32 && b <= 126 ? HELV[b - 32] : 556;
  return (w / 1000) * size * (font === 'bold' ? 1.08 : 1);
}

export class PdfPage {
  readonly ops: Op[] = [];
  constructor(readonly width: number, readonly height: number) {}

  /** Text with its baseline at (x, y), y measured from the top of the page. */
  text(x: number, y: number, text: string, size = 10, font: Font = 'regular', gray = 0): this {
    this.ops.push({
      kind: 'text',
      data: `BT ${num(gray)} g /${FONT_KEY[font]} ${num(size)} Tf ${num(x)} ${num(this.height - y)} Td ${pdfString(text)} Tj ET`,
    });
    return this;
  }

  line(x1: number, y1: number, x2: number, y2: number, width = 0.5, gray = 0): this {
    this.ops.push({
      kind: 'line',
      data: `${num(gray)} G ${num(width)} w ${num(x1)} ${num(this.height - y1)} m ${num(x2)} ${num(this.height - y2)} l S`,
    });
    return this;
  }

  rect(x: number, y: number, w: number, h: number, fillGray: number): this {
    this.ops.push({ kind: 'rect', data: `${num(fillGray)} g ${num(x)} ${num(this.height - y - h)} ${num(w)} ${num(h)} re f` });
    return this;
  }

  /** An open path through the points, stroked in an RGB colour (0..1). */
  polyline(points: [number, number][], rgb: [number, number, number], width = 1): this {
    if (points.length < 2) return this;
    const [first, ...rest] = points;
    const path = `${num(first[0])} ${num(this.height - first[1])} m ` + rest.map(([x, y]) => `${num(x)} ${num(this.height - y)} l`).join(' ');
    this.ops.push({ kind: 'polyline', data: `${rgb.map(num).join(' ')} RG ${num(width)} w ${path} S` });
    return this;
  }

  content(): string {
    return this.ops.map((o) => o.data).join('\n') + '\n';
  }
}

export class PdfDocument {
  readonly pages: PdfPage[] = [];
  constructor(readonly title = '', readonly pageWidth = 595.28, readonly pageHeight = 841.89) {}

  addPage(): PdfPage {
    const p = new PdfPage(this.pageWidth, this.pageHeight);
    this.pages.push(p);
    return p;
  }

  /** The whole file. Every byte is below 0x80 except inside text strings, which are escaped. */
  bytes(): Uint8Array {
    if (this.pages.length === 0) this.addPage();
    const objects: string[] = [];
    // 1 catalog, 2 pages, 3 regular font, 4 bold font, 5 info, then a page and its content each.
    const pageIds = this.pages.map((_, i) => 6 + i * 2);
    objects[1] = '<< /Type /Catalog /Pages 2 0 R >>';
    objects[2] = `<< /Type /Pages /Kids [${pageIds.map((id) => `${id} 0 R`).join(' ')}] /Count ${this.pages.length} >>`;
    objects[3] = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>';
    objects[4] = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>';
    objects[5] = `<< /Title ${pdfTextString(this.title)} /Producer (Tessellane) >>`;
    this.pages.forEach((p, i) => {
      const id = pageIds[i];
      const content = p.content();
      objects[id] =
        `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${num(p.width)} ${num(p.height)}] ` +
        `/Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Contents ${id + 1} 0 R >>`;
      objects[id + 1] = `<< /Length ${content.length} >>\nstream\n${content}endstream`;
    });

    let out = '%PDF-1.4\n%\u00e2\u00e3\u00cf\u00d3\n';
    const offsets: number[] = [];
    for (let id = 1; id < objects.length; id++) {
      offsets[id] = out.length;
      out += `${id} 0 obj\n${objects[id]}\nendobj\n`;
    }
    const xref = out.length;
    out += `xref\n0 ${objects.length}\n0000000000 65535 f \n`;
    for (let id = 1; id < objects.length; id++) out += `${String(offsets[id]).padStart(10, '0')} 00000 n \n`;
    out += `trailer\n<< /Size ${objects.length} /Root 1 0 R /Info 5 0 R >>\nstartxref\n${xref}\n%%EOF\n`;

    // The string is built from single-byte characters only, so its length is the byte count.
    const bytes = new Uint8Array(out.length);
    for (let i = 0; i < out.length; i++) bytes[i] = out.charCodeAt(i) & 0xff;
    return bytes;
  }
}
