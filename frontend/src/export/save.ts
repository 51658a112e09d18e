// Saving an export: the user picks the path in the native save dialog, the native side writes.
import { saveBinaryFile } from '../api/commands';
import { dialog, type FileFilter } from '../api/plugins';

export function utf8(text: string): Uint8Array {
  return new TextEncoder().encode(text);
}

/** Returns the path written, or null when the user cancelled the dialog. */
export async function saveWithDialog(defaultName: string, filter: FileFilter, bytes: Uint8Array): Promise<string | null> {
  const path = await dialog.save(defaultName, [filter]);
  if (!path) return null;
  await saveBinaryFile(path, bytes);
  return path;
}

export const CSV_FILTER: FileFilter = { name: 'CSV', extensions: ['csv'] };
export const JSON_FILTER: FileFilter = { name: 'JSON', extensions: ['json'] };
export const PDF_FILTER: FileFilter = { name: 'PDF', extensions: ['pdf'] };
export const DB_FILTER: FileFilter = { name: 'Tessellane data file', extensions: ['db'] };
