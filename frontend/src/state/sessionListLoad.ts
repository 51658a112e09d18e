// Fetches every session as slim items. A large list comes as an address; workers read it, so
// the page stays responsive while hundreds of megabytes go by.
import { listAllSessionsRaw } from '../api/commands';
import type { Session } from '../api/types';
import { sessionItem, type SessionItem } from './sessionItem';

/** A slab of the list on its way from the reader to a parser. */
export interface Slab {
  seq: number;
  first: number;
  count: number;
  bytes: Uint8Array;
}
export type ReaderAnswer = { slabs: number; count: number } | { error: string };
export type ParserAnswer = { seq: number; items: SessionItem[] | Session[] } | { error: string };
/** What a parser is given: its port, and the ids of the sessions wanted whole (else slim items of all). */
export interface ParserStart {
  port: MessagePort;
  wanted?: string[];
}

let stopReading: ((why: string) => void) | null = null;

/**
 * Every session, newest first; a newer call stops the reading of an older one. A list read in
 * pieces tells `progress` how many sessions have been read so far.
 */
export async function loadSessionItems(progress: (read: number) => void = () => undefined): Promise<SessionItem[]> {
  stopReading?.('a newer fetch of the session list took its place');
  const reply = await listAllSessionsRaw();
  if ('value' in reply) return (reply.value as Session[]).map(sessionItem);
  return readInWorkers<SessionItem>(reply.url, progress, undefined, true);
}

/**
 * The whole records of the sessions with these ids, in the order of `ids`; those no longer
 * stored are left out. A large list is read and sifted by workers, so an export of thousands of
 * sessions does not stop the page for seconds before it begins.
 */
export async function loadSessions(ids: readonly string[]): Promise<Session[]> {
  const reply = await listAllSessionsRaw();
  const found =
    'value' in reply
      ? (reply.value as Session[])
      : await readInWorkers<Session>(reply.url, () => undefined, ids, false);
  return inOrderOf(ids, found);
}

/** The sessions of `found` in the order of `ids`; ids not found are left out. */
export function inOrderOf(ids: readonly string[], found: readonly Session[]): Session[] {
  const byId = new Map(found.map((s) => [s.id, s]));
  return ids.map((id) => byId.get(id)).filter((s): s is Session => s !== undefined);
}

// One reader, and parsers for the cores the page's thread leaves free (the parsing is the slow part).
const parserCount = () => Math.max(1, Math.min(3, (navigator.hardwareConcurrency || 2) - 1));

function readInWorkers<T extends SessionItem | Session>(
  url: string,
  progress: (read: number) => void,
  wanted: readonly string[] | undefined,
  replaces: boolean,
): Promise<T[]> {
  return new Promise((resolve, reject) => {
    const spawn = () => new Worker(new URL('./sessionListWorker.ts', import.meta.url), { type: 'module' });
    const reader = spawn();
    const parsers = Array.from({ length: parserCount() }, spawn);
    const workers = [reader, ...parsers];
    const slabs: T[][] = [];
    let parsed = 0;
    let read = 0;
    let end: { slabs: number; count: number } | null = null;
    const stop = (why: string | null, items?: T[]) => {
      for (const w of workers) w.terminate();
      if (stopReading === stop) stopReading = null;
      if (why === null) resolve(items ?? []);
      else reject(why);
    };
    if (replaces) stopReading = stop;
    const finishIfDone = () => {
      if (!end || parsed < end.slabs) return;
      const items: T[] = [];
      for (const slab of slabs) for (const item of slab) items.push(item);
      if (!wanted && items.length !== end.count)
        stop(`the session list could not be read: ${end.count} sessions were read but ${items.length} arrived`);
      else stop(null, items);
    };
    reader.onmessage = (e: MessageEvent<ReaderAnswer>) => {
      if ('error' in e.data) return stop(e.data.error);
      end = e.data;
      finishIfDone();
    };
    for (const p of parsers) {
      p.onmessage = (e: MessageEvent<ParserAnswer>) => {
        if ('error' in e.data) return stop(e.data.error);
        slabs[e.data.seq] = e.data.items as T[];
        parsed++;
        read += e.data.items.length;
        progress(read);
        finishIfDone();
      };
    }
    for (const w of workers)
      w.onerror = (e) => stop(`the session list could not be read: ${e.message || 'its reader did not start'}`);
    const channels = parsers.map(() => new MessageChannel());
    parsers.forEach((p, i) => {
      const start: ParserStart = { port: channels[i].port2, wanted: wanted && [...wanted] };
      p.postMessage(start, [channels[i].port2]);
    });
    reader.postMessage(
      { url, parsers: channels.map((c) => c.port1) },
      channels.map((c) => c.port1),
    );
  });
}
