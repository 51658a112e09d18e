// Saving an export: the user picks the path in the native save dialog, the native side writes.
import { getDataFilePath, saveBinaryFile } from '../api/commands';
import { canPostCalls } from '../api/posted';
import { dialog, type FileFilter } from '../api/plugins';
import type { SaveAnswer, SaveJob } from './saveWorker';

export function utf8(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}

export const LIVE_FILE_REFUSAL = 'that is the data file Tessellane is working with; choose another name or folder';

/**
 * Whether `path` names the live data file or one of its side files. Replacing it under the open
 * connection would lose every change made afterwards at the next start.
 */
export async function isLiveDataFile(path: string): Promise<boolean> {
  let live: string;
  try {
    live = await getDataFilePath();
  } catch {
    return false;
  }
  return [live, `${live}-wal`, `${live}-shm`, `${live}-journal`].includes(path);
}

export const SAVE_CANCELLED = 'the file was not written: cancelled';

/** Files from this size on are handed over by a worker; below it the message is as quick. */
const WORKER_HANDOVER_BYTES = 1 << 20;

/**
 * Writes `bytes` at `path`. A large file goes through a worker, which posts the call itself: the
 * page's thread neither builds nor sends the arguments (a copy some four times the file), and
 * `signal` can stop it until its last part has gone; after that the file is written, and the
 * page waits for the answer. The bytes are the worker's then.
 */
export async function handOver(path: string, bytes: Uint8Array, signal?: AbortSignal): Promise<void> {
  if (bytes.length < WORKER_HANDOVER_BYTES || !canPostCalls()) {
    await saveBinaryFile(path, bytes);
    return;
  }
  if (signal?.aborted) throw SAVE_CANCELLED;
  const worker = new Worker(new URL('./saveWorker.ts', import.meta.url), { type: 'module' });
  try {
    await new Promise<void>((resolve, reject) => {
      let lastGone = false;
      signal?.addEventListener(
        'abort',
        () => {
          if (!lastGone) reject(SAVE_CANCELLED);
        },
        { once: true },
      );
      worker.onmessage = (e: MessageEvent<SaveAnswer>) => {
        const a = e.data;
        if ('sending' in a) lastGone = a.sending === a.of;
        else if ('error' in a) reject(a.error);
        else resolve();
      };
      worker.onerror = (e) => reject(`the file could not be handed over: ${e.message || 'its worker did not start'}`);
      const job: SaveJob = { path, bytes };
      worker.postMessage(job, [bytes.buffer]);
    });
  } finally {
    worker.terminate();
  }
}

/**
 * The path the user chose in the save dialog, or null when they cancelled it; the live data
 * file is refused. `title` names what is saved, as the dialog's window title.
 */
export async function choosePath(defaultName: string, filter: FileFilter, title: string): Promise<string | null> {
  const path = await dialog.save(defaultName, [filter], title);
  if (!path) return null;
  if (await isLiveDataFile(path)) throw LIVE_FILE_REFUSAL;
  return path;
}

/** Returns the path written, or null when the user cancelled the dialog. */
export async function saveWithDialog(
  defaultName: string,
  filter: FileFilter,
  bytes: Uint8Array,
  title: string,
  signal?: AbortSignal,
): Promise<string | null> {
  const path = await choosePath(defaultName, filter, title);
  if (path) await handOver(path, bytes, signal);
  return path;
}

export const CSV_FILTER: FileFilter = { name: 'CSV', extensions: ['csv'] };
export const JSON_FILTER: FileFilter = { name: 'JSON', extensions: ['json'] };
export const PDF_FILTER: FileFilter = { name: 'PDF', extensions: ['pdf'] };
export const DB_FILTER: FileFilter = { name: 'Tessellane data file', extensions: ['db'] };
