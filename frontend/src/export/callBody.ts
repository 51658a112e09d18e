// The JSON arguments of save_binary_file as bytes, written straight from the file's bytes: the
// text of a number array, some 3.6 bytes a byte, without a string or an array of that size. It
// crosses in parts: the web engine hands each request body over on the page's thread, so one
// body of hundreds of megabytes would stop the page for seconds, and a part only briefly.

const DIGITS: Uint8Array[] = Array.from({ length: 256 }, (_, b) => new TextEncoder().encode(String(b)));

/** A part's size: a few milliseconds of the page's thread each, and few enough parts. */
export const PART_BYTES = 4 << 20;

const head = (path: string) => new TextEncoder().encode(`{"path":${JSON.stringify(path)},"contents":[`);

/** The length of the whole text, so that the number of parts is known before the first goes. */
export function saveFileBodyLength(path: string, contents: Uint8Array): number {
  let n = head(path).length + 2 + Math.max(0, contents.length - 1);
  for (let i = 0; i < contents.length; i++) {
    const b = contents[i];
    n += b < 10 ? 1 : b < 100 ? 2 : 3;
  }
  return n;
}

/** The text in parts of `part` bytes, the last one shorter; a number may be cut between two. */
export function* saveFileParts(
  path: string,
  contents: Uint8Array,
  part = PART_BYTES,
): Generator<Uint8Array<ArrayBuffer>> {
  const start = head(path);
  const buf = new Uint8Array(part + start.length + 4);
  buf.set(start);
  let at = start.length;
  const cut = () => {
    const out = buf.slice(0, part);
    buf.copyWithin(0, part, at);
    at -= part;
    return out;
  };
  for (let i = 0; i < contents.length; i++) {
    while (at >= part) yield cut();
    if (i) buf[at++] = 0x2c; // ,
    const d = DIGITS[contents[i]];
    for (let k = 0; k < d.length; k++) buf[at++] = d[k];
  }
  buf[at++] = 0x5d; // ]
  buf[at++] = 0x7d; // }
  while (at >= part) yield cut();
  if (at > 0) yield buf.slice(0, at);
}
