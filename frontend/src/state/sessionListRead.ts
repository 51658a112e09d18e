// Reads the session list's bytes as they arrive and turns them into slim items, a slab of
// elements at a time: one decode and one JSON.parse per slab, never the whole text at once.
// Cutting is cheap and parsing is not, so the two halves can run on different threads.
import { errorText } from '../api/bridge';
import type { Session } from '../api/types';
import { JsonArraySplitter, MalformedList } from './jsonArraySplit';
import { sessionItem, type SessionItem } from './sessionItem';

export { MalformedList } from './jsonArraySplit';

/** Elements per slab: large enough that a parse call costs little, small enough to hold briefly. */
const SLAB = 2000;

const COMMA = 0x2c,
  OPEN = 0x5b,
  CLOSE = 0x5d;
const decoder = new TextDecoder('utf-8', { fatal: true });

/** The body of the list kept at `url` (the native side's one-shot address), or why there is none. */
export async function openList(url: string): Promise<ReadableStream<Uint8Array>> {
  let response: Response;
  try {
    response = await fetch(url);
  } catch (err) {
    throw `the session list could not be fetched: ${errorText(err)}`;
  }
  if (!response.ok || !response.body) {
    throw `the session list could not be fetched: the answer was ${response.status} ${response.statusText}`.trimEnd();
  }
  return response.body;
}

/**
 * Cuts the list into slabs, each the bytes of a JSON array of up to `slab` of its elements (a
 * buffer of its own, so it can be transferred), handed to `take` with its element count in list
 * order; when it answers a promise, no more bytes are read until it settles. Resolves with how many
 * elements there were.
 */
export async function readSlabs(
  body: ReadableStream<Uint8Array>,
  take: (bytes: Uint8Array, count: number) => Promise<void> | undefined,
  slab = SLAB,
): Promise<number> {
  const splitter = new JsonArraySplitter();
  let parts: Uint8Array[] = [];
  let length = 0;
  let count = 0;
  let held: Promise<void> | undefined;
  const flush = () => {
    if (parts.length === 0) return;
    const bytes = new Uint8Array(length + parts.length + 1);
    let at = 0;
    for (const p of parts) {
      bytes[at] = at === 0 ? OPEN : COMMA;
      bytes.set(p, at + 1);
      at += p.length + 1;
    }
    bytes[at] = CLOSE;
    const n = parts.length;
    parts = [];
    length = 0;
    count += n;
    held = take(bytes, n) ?? held;
  };
  const reader = body.getReader();
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      splitter.push(value, (element) => {
        parts.push(element);
        length += element.length;
        if (parts.length >= slab) flush();
      });
      if (held) await held;
      held = undefined;
    }
    splitter.end();
    flush();
    if (held) await held;
  } catch (e) {
    await reader.cancel().catch(() => undefined);
    throw e;
  }
  return count;
}

function slabValues(bytes: Uint8Array, count: number, first: number): Session[] {
  let values: unknown;
  try {
    values = JSON.parse(decoder.decode(bytes));
  } catch (e) {
    throw new MalformedList(
      e instanceof TypeError ? 'the list is not valid UTF-8' : `the list is not valid JSON: ${(e as Error).message}`,
    );
  }
  if (!Array.isArray(values) || values.length !== count) throw new MalformedList('the list is not valid JSON');
  for (let i = 0; i < count; i++) {
    const v: unknown = values[i];
    if (!v || typeof v !== 'object' || Array.isArray(v))
      throw new MalformedList(`element ${first + i} of the list is not a session`);
  }
  return values as Session[];
}

/** The slim items of one slab of `count` elements; `first` is the list index of its first one. */
export function slabItems(bytes: Uint8Array, count: number, first: number): SessionItem[] {
  return slabValues(bytes, count, first).map(sessionItem);
}

/** The whole records of one slab's sessions whose ids are wanted. */
export function slabSessions(bytes: Uint8Array, count: number, first: number, wanted: ReadonlySet<string>): Session[] {
  return slabValues(bytes, count, first).filter((s) => wanted.has(s.id));
}
