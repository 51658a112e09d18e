// Hands a file to the native side off the page's thread (see handover.ts).
import { errorText } from '../api/bridge';
import { postSaveFile } from './handover';

export interface SaveJob {
  path: string;
  bytes: Uint8Array;
  /** The size of a part; PART_BYTES unless given (the benchmarks compare sizes). */
  partBytes?: number;
}
/** `sending`: the part about to go; the answer `ok` or `error` ends the job. */
export type SaveAnswer = { ok: true } | { error: string } | { sending: number; of: number };

const answer = (a: SaveAnswer) => self.postMessage(a);

self.onmessage = async (e: MessageEvent<SaveJob>) => {
  const { path, bytes, partBytes } = e.data;
  try {
    await postSaveFile(path, bytes, partBytes, (sending, of) => answer({ sending, of }));
    answer({ ok: true });
  } catch (err) {
    answer({ error: errorText(err) });
  }
};
