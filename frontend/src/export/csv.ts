// CSV as RFC 4180 in UTF-8: CRLF line ends, fields quoted where they hold a quote, a comma, a
// line break or blanks at either end. Text that a spreadsheet would run as a formula gets a
// leading apostrophe. Numbers lose only the noise of binary fractions (12 significant digits
// hold every measured value); booleans are TRUE and FALSE, which R's read.csv and readr read as
// logical, pandas' read_csv as bool, and SPSS as a two-valued variable (it has no logical type,
// and 0/1 would reach the other two as integers).

export type Cell = string | number | boolean | null | undefined;

const FORMULA_START = /^[=+\-@\t\r]/;
const BLANK = /\s/;

export function csvCell(v: Cell): string {
  if (v === null || v === undefined) return '';
  if (typeof v === 'number') return numberText(v);
  if (typeof v === 'boolean') return v ? 'TRUE' : 'FALSE';
  let text = String(v);
  if (typeof v === 'string' && FORMULA_START.test(text)) text = `'${text}`;
  const quote = /[",\r\n]/.test(text) || (text !== '' && (BLANK.test(text[0]) || BLANK.test(text[text.length - 1])));
  return quote ? `"${text.replace(/"/g, '""')}"` : text;
}

/** A number as written in the files: `355.000000000029` is 355. */
function numberText(v: number): string {
  if (!Number.isFinite(v)) return '';
  return Number.isInteger(v) ? String(v) : String(Number(v.toPrecision(12)));
}

/**
 * The fewest decimals (at most 6) that give a time stamp back to within a nanosecond: the
 * rounding noise of a sum or difference of stamps is far below that, any clock's step above.
 */
function stampDecimals(ms: number): number {
  for (let d = 0; d < 6; d++) if (Math.abs(Number(ms.toFixed(d)) - ms) < 1e-6) return d;
  return 6;
}

/**
 * A time taken between two stamps, `onset` and `onset + ms`, to their own precision: with
 * whole-millisecond stamps, whole milliseconds. Without the onset, to the time's own. null and
 * non-numbers pass through.
 */
export function measuredMs<T>(ms: T, onset?: unknown): T | number {
  if (typeof ms !== 'number' || !Number.isFinite(ms)) return ms;
  const d =
    typeof onset === 'number' && Number.isFinite(onset)
      ? Math.max(stampDecimals(onset), stampDecimals(onset + ms))
      : stampDecimals(ms);
  return Number(ms.toFixed(d));
}

export const csvLine = (cells: readonly Cell[]) => cells.map(csvCell).join(',') + '\r\n';

/** Collects a large text as UTF-8 in pieces, so that no single string has to hold all of it. */
/** Where a file's text goes as it is made: held whole, or sent on in parts. */
export interface TextSink {
  write(text: string): void;
  /** Awaited between sessions: a sink that sends its parts holds the making back until they are taken. */
  ready(): Promise<void> | undefined;
}

export class TextBytes implements TextSink {
  private readonly parts: Uint8Array[] = [];
  private pending = '';
  private size = 0;
  private readonly encoder = new TextEncoder();

  write(text: string): void {
    this.pending += text;
    // Pieces of a megabyte: a file of hundreds of megabytes in small pieces would leave the
    // engine's allocator with tens of thousands of mappings, which it goes over on its own
    // thread every half minute.
    if (this.pending.length >= 1 << 20) this.flush();
  }

  /** Bytes so far, the text not yet encoded counted at one byte a UTF-16 unit. */
  get length(): number {
    return this.size + this.pending.length;
  }

  ready(): undefined {
    return undefined;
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
    for (const p of this.parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }
}
