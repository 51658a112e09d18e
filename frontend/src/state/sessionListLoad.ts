// Fetches every session as slim items. A large list comes as an address; a worker reads it
// there, so the page stays responsive while hundreds of megabytes go by.
import { invokeRaw } from '../api/bridge';
import type { Session } from '../api/types';
import { sessionItem, type SessionItem } from './sessionItem';

export type WorkerAnswer = { items: SessionItem[] } | { done: number } | { error: string };

let reading: { worker: Worker; stop: (why: string) => void } | null = null;

/** Every session, newest first; a newer call stops the reading of an older one. */
export async function loadSessionItems(): Promise<SessionItem[]> {
  reading?.stop('a newer fetch of the session list took its place');
  const reply = await invokeRaw('list_all_sessions');
  if ('value' in reply) return (reply.value as Session[]).map(sessionItem);
  return readInWorker(reply.url);
}

function readInWorker(url: string): Promise<SessionItem[]> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL('./sessionListWorker.ts', import.meta.url), { type: 'module' });
    const items: SessionItem[] = [];
    const me = {
      worker,
      stop: (why: string) => {
        worker.terminate();
        if (reading === me) reading = null;
        reject(why);
      },
    };
    reading = me;
    worker.onmessage = (e: MessageEvent<WorkerAnswer>) => {
      const a = e.data;
      if ('items' in a) {
        for (const item of a.items) items.push(item);
      } else if ('error' in a) {
        me.stop(a.error);
      } else if (a.done !== items.length) {
        me.stop(`the session list could not be read: ${a.done} sessions were read but ${items.length} arrived`);
      } else {
        worker.terminate();
        if (reading === me) reading = null;
        resolve(items);
      }
    };
    worker.onerror = (e) => me.stop(`the session list could not be read: ${e.message || 'its reader did not start'}`);
    worker.postMessage({ url });
  });
}
