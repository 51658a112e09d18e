// Hands a file to the native side off the page's thread: the call's arguments are built here
// and posted to the ipc scheme as the request body, so the page never holds or sends them.
import { errorText } from '../api/bridge';
import { saveFileBody } from './callBody';

export interface SaveJob { path: string; bytes: Uint8Array }
export type SaveAnswer = { ok: true } | { error: string };

const answer = (a: SaveAnswer) => self.postMessage(a);

self.onmessage = async (e: MessageEvent<SaveJob>) => {
  try {
    const response = await fetch('ipc://localhost/call/save_binary_file', { method: 'POST', body: saveFileBody(e.data.path, e.data.bytes) });
    if (!response.ok) return answer({ error: `the file could not be handed over: ${response.status} ${response.statusText}`.trimEnd() });
    const reply = (await response.json()) as { ok: boolean; error?: unknown };
    answer(reply.ok ? { ok: true } : { error: errorText(reply.error) });
  } catch (err) {
    answer({ error: `the file could not be handed over: ${errorText(err)}` });
  }
};
