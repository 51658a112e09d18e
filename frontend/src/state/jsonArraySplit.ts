// Cuts the bytes of one JSON array into the bytes of its elements as they arrive, so a list of
// hundreds of megabytes is never one string. Only the structure is tracked (strings, escapes,
// nesting); each element's own syntax is left to JSON.parse. The bytes looked for are ASCII, and
// no byte of a multi-byte UTF-8 sequence is ASCII, so the text need not be decoded to be cut.

const QUOTE = 0x22,
  BACKSLASH = 0x5c,
  COMMA = 0x2c;
const OPEN_ARRAY = 0x5b,
  CLOSE_ARRAY = 0x5d,
  OPEN_OBJECT = 0x7b,
  CLOSE_OBJECT = 0x7d;

const isSpace = (b: number) => b === 0x20 || b === 0x0a || b === 0x0d || b === 0x09;

export class MalformedList extends Error {}

const enum At {
  /** Before the opening bracket. */
  Start,
  /** After the opening bracket: an element or the closing bracket. */
  First,
  /** After a comma: an element. */
  Next,
  /** Inside an element. */
  Element,
  /** After an element: a comma or the closing bracket. */
  After,
  /** After the closing bracket: only white space. */
  End,
}

export class JsonArraySplitter {
  private at = At.Start;
  private depth = 0;
  private inString = false;
  private escaped = false;
  /** Whether the element is a number or a literal, which only a delimiter ends. */
  private bare = false;
  /** The current element's bytes from earlier chunks. */
  private carried: Uint8Array[] = [];
  private offset = 0;

  /** Hands each element completed within `chunk` to `element`, in order. The bytes may be a view of `chunk`. */
  push(chunk: Uint8Array, element: (bytes: Uint8Array) => void): void {
    // Where the current element begins in this chunk; 0 when it began in an earlier one.
    let from = 0;
    const n = chunk.length;
    for (let i = 0; i < n; i++) {
      const b = chunk[i];
      if (this.at === At.Element) {
        if (this.inString) {
          // Skip to the next quote or backslash; everything between is plain string text.
          let j = i;
          if (this.escaped) {
            this.escaped = false;
            continue;
          }
          while (j < n && chunk[j] !== QUOTE && chunk[j] !== BACKSLASH) j++;
          if (j === n) break;
          i = j;
          if (chunk[j] === BACKSLASH) {
            this.escaped = true;
          } else {
            this.inString = false;
            if (this.depth === 0) this.finish(chunk, from, i + 1, element);
          }
          continue;
        }
        if (this.bare) {
          if (b === COMMA || b === CLOSE_ARRAY || isSpace(b)) {
            this.finish(chunk, from, i, element);
            i--; // the delimiter is read again as what follows the element
          }
          continue;
        }
        if (b === QUOTE) this.inString = true;
        else if (b === OPEN_OBJECT || b === OPEN_ARRAY) this.depth++;
        else if (b === CLOSE_OBJECT || b === CLOSE_ARRAY) {
          this.depth--;
          if (this.depth === 0) this.finish(chunk, from, i + 1, element);
        }
        continue;
      }
      if (isSpace(b)) continue;
      switch (this.at) {
        case At.Start:
          if (b !== OPEN_ARRAY) throw this.fault(i, 'does not begin with [');
          this.at = At.First;
          break;
        case At.First:
        case At.Next:
          if (b === CLOSE_ARRAY) {
            if (this.at === At.Next) throw this.fault(i, 'has a comma before ]');
            this.at = At.End;
            break;
          }
          if (b === COMMA) throw this.fault(i, 'lacks an element before a comma');
          this.at = At.Element;
          from = i;
          this.inString = b === QUOTE;
          this.depth = b === OPEN_OBJECT || b === OPEN_ARRAY ? 1 : 0;
          this.bare = !this.inString && this.depth === 0;
          if (b === CLOSE_OBJECT) throw this.fault(i, 'has an unmatched }');
          break;
        case At.After:
          if (b === COMMA) this.at = At.Next;
          else if (b === CLOSE_ARRAY) this.at = At.End;
          else throw this.fault(i, 'lacks a comma between elements');
          break;
        case At.End:
          throw this.fault(i, 'goes on after its closing ]');
        default:
      }
    }
    if (this.at === At.Element) this.carried.push(from === 0 ? chunk : chunk.subarray(from));
    this.offset += n;
  }

  /** Call when the bytes have ended: refuses a list that was cut short. */
  end(): void {
    if (this.at === At.Element && this.bare) throw this.fault(0, 'ends after its last element without ]');
    if (this.at !== At.End) throw this.fault(0, this.at === At.Start ? 'is empty' : 'ends before its closing ]');
  }

  private finish(chunk: Uint8Array, from: number, to: number, element: (bytes: Uint8Array) => void): void {
    const tail = chunk.subarray(from, to);
    if (this.carried.length === 0) {
      element(tail);
    } else {
      const parts = [...this.carried, tail];
      this.carried = [];
      const whole = new Uint8Array(parts.reduce((s, p) => s + p.length, 0));
      let at = 0;
      for (const p of parts) {
        whole.set(p, at);
        at += p.length;
      }
      element(whole);
    }
    this.at = At.After;
    this.bare = false;
  }

  private fault(i: number, what: string): MalformedList {
    return new MalformedList(`the list ${what} (byte ${this.offset + i})`);
  }
}
