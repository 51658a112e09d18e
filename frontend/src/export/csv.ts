// CSV as RFC 4180 in UTF-8: CRLF line ends, fields quoted where they hold a quote, a comma, a
// line break or blanks at either end. Text that a spreadsheet would run as a formula gets a
// leading apostrophe; numbers are written as they are.

export type Cell = string | number | boolean | null | undefined;

const FORMULA_START = /^[=+\-@\t\r]/;
const BLANK = /\s/;

export function csvCell(v: Cell): string {
  if (v === null || v === undefined) return '';
  if (typeof v === 'number') return Number.isFinite(v) ? String(v) : '';
  let text = String(v);
  if (typeof v === 'string' && FORMULA_START.test(text)) text = `'${text}`;
  const quote = /[",\r\n]/.test(text) || (text !== '' && (BLANK.test(text[0]) || BLANK.test(text[text.length - 1])));
  return quote ? `"${text.replace(/"/g, '""')}"` : text;
}

export const csvLine = (cells: readonly Cell[]) => cells.map(csvCell).join(',') + '\r\n';

/** Collects a large text as UTF-8 in pieces, so that no single string has to hold all of it. */
export class TextBytes {
  private readonly parts: Uint8Array[] = [];
  private pending = '';
  private size = 0;
  private readonly encoder = new TextEncoder();

  write(text: string): void {
    this.pending += text;
    if (this.pending.length >= 1 << 16) this.flush();
  }

  /** Bytes so far, the text not yet encoded counted at one byte a UTF-16 unit. */
  get length(): number {
    return this.size + this.pending.length;
  }

  private flush(): void {
    const b = this.encoder.encode(this.pending);
    this.parts.push(b);
    this.size += b.length;
    this.pending = '';
  }

  bytes(): Uint8Array {
    this.flush();
    const out = new Uint8Array(this.size);
    let at = 0;
    for (const p of this.parts) { out.set(p, at); at += p.length; }
    return out;
  }
}
