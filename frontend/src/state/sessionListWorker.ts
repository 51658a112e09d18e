// Fetches the session list from the address the native side handed over and sends back the slim
// items in batches, so neither the list's text nor its parse ever weighs on the page's thread.
import { errorText } from '../api/bridge';
import { readSessionItems } from './sessionListRead';
import type { WorkerAnswer } from './sessionListLoad';

const answer = (a: WorkerAnswer) => self.postMessage(a);

self.addEventListener('message', (e: MessageEvent<{ url: string }>) => {
  void (async () => {
    let response: Response;
    try {
      response = await fetch(e.data.url);
    } catch (err) {
      answer({ error: `the session list could not be fetched: ${errorText(err)}` });
      return;
    }
    if (!response.ok || !response.body) {
      answer({ error: `the session list could not be fetched: the answer was ${response.status} ${response.statusText}`.trimEnd() });
      return;
    }
    try {
      const count = await readSessionItems(response.body, (items) => answer({ items }));
      answer({ done: count });
    } catch (err) {
      answer({ error: `the session list could not be read: ${errorText(err)}` });
    }
  })();
});
