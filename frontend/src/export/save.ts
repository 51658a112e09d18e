// Saving an export: the user picks the path in the native save dialog, the native side writes.
import { getDataFilePath, saveBinaryFile } from '../api/commands';
import { dialog, type FileFilter } from '../api/plugins';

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

/**
 * Returns the path written, or null when the user cancelled the dialog. `title` names what is
 * saved, as the dialog's window title.
 */
export async function saveWithDialog(defaultName: string, filter: FileFilter, bytes: Uint8Array, title: string): Promise<string | null> {
  const path = await dialog.save(defaultName, [filter], title);
  if (!path) return null;
  if (await isLiveDataFile(path)) throw LIVE_FILE_REFUSAL;
  await saveBinaryFile(path, bytes);
  return path;
}

export const CSV_FILTER: FileFilter = { name: 'CSV', extensions: ['csv'] };
export const JSON_FILTER: FileFilter = { name: 'JSON', extensions: ['json'] };
export const PDF_FILTER: FileFilter = { name: 'PDF', extensions: ['pdf'] };
export const DB_FILTER: FileFilter = { name: 'Tessellane data file', extensions: ['db'] };
