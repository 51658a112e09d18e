// The session list's threads. A reader fetches the list from the address the native side handed
// over and cuts it into slabs; parsers turn slabs into slim items and send them to the page. So
// neither the list's text nor its parse ever weighs on the page's thread, and the parsing, the
// costly half, runs on several.
import { errorText } from '../api/bridge';
import { openList, readSlabs, slabItems, slabSessions } from './sessionListRead';
import type { ParserAnswer, ParserStart, ReaderAnswer, Slab } from './sessionListLoad';

const reader = (a: ReaderAnswer) => self.postMessage(a);
const parser = (a: ParserAnswer) => self.postMessage(a);

async function read(url: string, parsers: MessagePort[]): Promise<void> {
  let body: ReadableStream<Uint8Array>;
  try {
    body = await openList(url);
  } catch (err) {
    reader({ error: errorText(err) });
    return;
  }
  let seq = 0;
  let first = 0;
  // A few slabs in flight per parser: the fetch goes no faster than the parsing, so the list's
  // bytes do not pile up in the parsers' queues.
  let inFlight = 0;
  let resume: (() => void) | null = null;
  for (const p of parsers) {
    p.onmessage = () => {
      inFlight--;
      resume?.();
      resume = null;
    };
  }
  try {
    const count = await readSlabs(body, (bytes, n) => {
      const slab: Slab = { seq, first, count: n, bytes };
      parsers[seq % parsers.length].postMessage(slab, [bytes.buffer]);
      seq++;
      first += n;
      if (++inFlight < 2 * parsers.length) return undefined;
      return new Promise<void>((r) => {
        resume = r;
      });
    });
    reader({ slabs: seq, count });
  } catch (err) {
    reader({ error: `the session list could not be read: ${errorText(err)}` });
  }
}

self.addEventListener('message', (e: MessageEvent<{ url: string; parsers: MessagePort[] } | ParserStart>) => {
  const m = e.data;
  if ('url' in m) {
    void read(m.url, m.parsers);
    return;
  }
  const port = m.port;
  const wanted = m.wanted && new Set(m.wanted);
  port.onmessage = (s: MessageEvent<Slab>) => {
    try {
      const { bytes, count, first } = s.data;
      parser({
        seq: s.data.seq,
        items: wanted ? slabSessions(bytes, count, first, wanted) : slabItems(bytes, count, first),
      });
    } catch (err) {
      parser({ error: `the session list could not be read: ${errorText(err)}` });
    }
    port.postMessage(null);
  };
});
