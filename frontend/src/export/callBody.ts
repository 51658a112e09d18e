// The JSON arguments of save_binary_file as bytes, written straight from the file's bytes: the
// text of a number array, some 3.6 bytes a byte, without a string or an array of that size.

const DIGITS: Uint8Array[] = Array.from({ length: 256 }, (_, b) => new TextEncoder().encode(String(b)));

export function saveFileBody(path: string, contents: Uint8Array): Uint8Array<ArrayBuffer> {
  const head = new TextEncoder().encode(`{"path":${JSON.stringify(path)},"contents":[`);
  const out = new Uint8Array(head.length + contents.length * 4 + 2);
  out.set(head);
  let at = head.length;
  for (let i = 0; i < contents.length; i++) {
    if (i) out[at++] = 0x2c; // ,
    const d = DIGITS[contents[i]];
    for (let k = 0; k < d.length; k++) out[at++] = d[k];
  }
  out[at++] = 0x5d; // ]
  out[at++] = 0x7d; // }
  return out.subarray(0, at);
}
