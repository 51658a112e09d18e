// Where the data file's safety copies go and what they are called: the native side writes one
// into the data folder before every restore and erase, named after the UTC time it was taken.
import type { BackupContents } from './api/types';
import { countOf, formatDateTime } from './format';

type SafetyKind = 'restore' | 'erase';

const pad = (n: number) => String(n).padStart(2, '0');

/** The time as the copy's name carries it: UTC, "2026-12-14_19-05-09". */
function safetyStamp(at: Date): string {
  return `${at.getUTCFullYear()}-${pad(at.getUTCMonth() + 1)}-${pad(at.getUTCDate())}_${pad(at.getUTCHours())}-${pad(at.getUTCMinutes())}-${pad(at.getUTCSeconds())}`;
}

export function safetyCopyName(kind: SafetyKind, at: Date): string {
  return `tessellane-before-${kind}-${safetyStamp(at)}.db`;
}

/** The name as the confirmation shows it before the time is known. */
export function safetyCopyPattern(kind: SafetyKind): string {
  return `tessellane-before-${kind}-YYYY-MM-DD_HH-MM-SS.db`;
}

/** The folder part of a file path ("/a/b/tessellane.db" → "/a/b"). */
export function folderOf(path: string): string {
  const i = path.lastIndexOf('/');
  return i > 0 ? path.slice(0, i) : i === 0 ? '/' : '.';
}

/**
 * Where the copy is once the command returned. The native side takes the time between `sent`
 * and `done`; when both fall in the same second the name is exact, otherwise every name of
 * that span is possible and the sentence says so.
 */
export function safetyCopyWhere(kind: SafetyKind, folder: string, sent: Date, done: Date): string {
  const first = safetyCopyName(kind, sent);
  const last = safetyCopyName(kind, done);
  const sep = folder.endsWith('/') ? '' : '/';
  if (first === last) return `${folder}${sep}${first}`;
  return `${folder}${sep}${first} (or the copy of that name with a time up to ${safetyStamp(done)})`;
}

interface Contents {
  patients: number;
  sessions: number;
  protocols: number;
}

/** "3 patients, 1 session, 2 protocols of your own and the settings" */
export function contentsText(c: Contents): string {
  const n = (k: number, one: string, many: string) => `${k} ${k === 1 ? one : many}`;
  return `${n(c.patients, 'patient', 'patients')}, ${n(c.sessions, 'session', 'sessions')}, ${n(c.protocols, 'protocol', 'protocols')} of your own and the settings`;
}

/** "2 patients and 1 session, last changed 2026-12-15 09:00" (local time): what a backup holds. */
export function backupContentsText(c: BackupContents): string {
  const counts = `${countOf(c.patients, 'patient')} and ${countOf(c.sessions, 'session')}`;
  return c.latest_record_at ? `${counts}, last changed ${formatDateTime(c.latest_record_at)}` : counts;
}
