// Reads the session list's bytes as they arrive and turns them into slim items, a slab of
// elements at a time: one decode and one JSON.parse per slab, never the whole text at once.
import type { Session } from '../api/types';
import { JsonArraySplitter, MalformedList } from './jsonArraySplit';
import { sessionItem, type SessionItem } from './sessionItem';

export { MalformedList } from './jsonArraySplit';

/** Elements per slab: large enough that a parse call costs little, small enough to hold briefly. */
export const SLAB = 2000;

const COMMA = 0x2c, OPEN = 0x5b, CLOSE = 0x5d;

/** Hands the items to `take` a slab at a time, in list order; resolves with how many there were. */
export async function readSessionItems(body: ReadableStream<Uint8Array>, take: (items: SessionItem[]) => void,
  slab = SLAB): Promise<number> {
  const splitter = new JsonArraySplitter();
  const decoder = new TextDecoder('utf-8', { fatal: true });
  let parts: Uint8Array[] = [];
  let bytes = 0;
  let count = 0;
  const flush = () => {
    if (parts.length === 0) return;
    const text = new Uint8Array(bytes + parts.length + 1);
    let at = 0;
    for (const p of parts) {
      text[at] = at === 0 ? OPEN : COMMA;
      text.set(p, at + 1);
      at += p.length + 1;
    }
    text[at] = CLOSE;
    const expected = parts.length;
    parts = [];
    bytes = 0;
    let values: unknown;
    try {
      values = JSON.parse(decoder.decode(text));
    } catch (e) {
      throw new MalformedList(e instanceof TypeError ? 'the list is not valid UTF-8' : `the list is not valid JSON: ${(e as Error).message}`);
    }
    if (!Array.isArray(values) || values.length !== expected) throw new MalformedList('the list is not valid JSON');
    const items: SessionItem[] = new Array(values.length);
    for (let i = 0; i < values.length; i++) {
      const v: unknown = values[i];
      if (!v || typeof v !== 'object' || Array.isArray(v)) throw new MalformedList(`element ${count + i} of the list is not a session`);
      items[i] = sessionItem(v as Session);
    }
    count += items.length;
    take(items);
  };
  const reader = body.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      splitter.push(value, (element) => {
        parts.push(element);
        bytes += element.length;
        if (parts.length >= slab) flush();
      });
    }
    splitter.end();
    flush();
  } catch (e) {
    await reader.cancel().catch(() => undefined);
    throw e;
  }
  return count;
}
