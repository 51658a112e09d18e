// Hands a file to the native side off the page's thread: the call's arguments are built here
// and posted to the ipc scheme as the request body, part by part, so the page never holds or
// sends them. The native side makes the call when the last part is in.
import { errorText } from '../api/bridge';
import { PART_BYTES, saveFileBodyLength, saveFileParts } from './callBody';

export interface SaveJob {
  path: string;
  bytes: Uint8Array;
  /** The size of a part; PART_BYTES unless given (the benchmarks compare sizes). */
  partBytes?: number;
}
export type SaveAnswer = { ok: true } | { error: string };

const answer = (a: SaveAnswer) => self.postMessage(a);

/** Names the parts of one call; only this worker knows it. */
function callId(): string {
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
}

async function post(url: string, body: Uint8Array<ArrayBuffer>): Promise<{ ok: boolean; error?: unknown; received?: number }> {
  const response = await fetch(url, { method: 'POST', body });
  if (!response.ok) throw `${response.status} ${response.statusText}`.trimEnd();
  return (await response.json()) as { ok: boolean; error?: unknown; received?: number };
}

self.onmessage = async (e: MessageEvent<SaveJob>) => {
  const { path, bytes } = e.data;
  const length = saveFileBodyLength(path, bytes);
  const part = Math.min(e.data.partBytes ?? PART_BYTES, length);
  const of = Math.ceil(length / part);
  const call = callId();
  let k = 0;
  try {
    for (const body of saveFileParts(path, bytes, part)) {
      k++;
      const reply = await post(`ipc://localhost/call/save_binary_file?call=${call}&part=${k}&of=${of}`, body);
      if (!reply.ok) return answer({ error: errorText(reply.error) });
      if (k < of && reply.received !== k) return answer({ error: `the file could not be handed over: part ${k} of ${of} was not taken` });
    }
    answer(k === of ? { ok: true } : { error: `the file could not be handed over: ${k} of ${of} parts were made` });
  } catch (err) {
    answer({ error: `the file could not be handed over: ${errorText(err)}` });
  }
};
