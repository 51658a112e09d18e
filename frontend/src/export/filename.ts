// Suggested names of exported files: local dates (as the page and the reports show them), safe
// on every desktop, and short enough for the file system.
import type { Patient, Session } from '../api/types';
import { fileSafe, parseTime } from '../format';

/** Most Linux file systems take names of at most this many bytes. */
export const MAX_NAME_BYTES = 255;

const pad = (n: number) => String(n).padStart(2, '0');

/** The local date, "20261217", and with the time "20261217-0905". */
export function localStamp(d: Date, withTime = false): string {
  const day = `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}`;
  return withTime ? `${day}-${pad(d.getHours())}${pad(d.getMinutes())}` : day;
}

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

/**
 * `stem` made safe and joined with `ext`, cut to MAX_NAME_BYTES between whole characters (a
 * letter keeps its accents). A name never starts with "-" (read as an option) or "." (hidden).
 */
export function fileName(stem: string, ext: string): string {
  const tail = `.${ext}`;
  const safe = fileSafe(stem).replace(/^[-._]+/, '') || 'export';
  if (utf8Length(safe) + utf8Length(tail) <= MAX_NAME_BYTES) return safe + tail;
  let room = MAX_NAME_BYTES - utf8Length(tail);
  let out = '';
  for (const { segment } of new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(safe)) {
    const n = utf8Length(segment);
    if (n > room) break;
    out += segment;
    room -= n;
  }
  return out.replace(/[_.-]+$/, '') + tail;
}

/**
 * The suggested name of a session's files: who by external ID (the patient's record id where there
 * is none), never by name, since a shared folder of exports would otherwise show who was tested.
 */
export function sessionFileName(
  s: Pick<Session, 'patient_id' | 'test_type' | 'started_at' | 'session_label'>,
  patient: Pick<Patient, 'id' | 'external_id'> | null | undefined,
  ext: string,
): string {
  const d = parseTime(s.started_at);
  const who = patient?.external_id?.trim() || patient?.id || s.patient_id;
  return fileName(`${who}_${s.test_type}_${s.session_label}_${d ? localStamp(d, true) : 'session'}`, ext);
}

export interface StudyNameFilter {
  /** The chosen patient's external ID or record id; '' for every patient. */
  patient?: string;
  testType?: string;
  label?: string;
  status?: string;
  /** "YYYY-MM-DD" or ''. */
  from?: string;
  to?: string;
}

/** A study file's name says what it holds: the filter its sessions were chosen by, then the day. */
export function studyFileName(kind: 'trials' | 'sessions' | 'study', f: StudyNameFilter, ext: string, now = new Date()): string {
  const day = (t: string | undefined) => (t ? t.replace(/-/g, '') : '');
  const dates = f.from && f.to ? (f.from === f.to ? day(f.from) : `${day(f.from)}-${day(f.to)}`)
    : f.from ? `from${day(f.from)}` : f.to ? `to${day(f.to)}` : '';
  const parts = [kind === 'study' ? 'study' : `study-${kind}`, f.patient, f.testType, f.label, f.status, dates, localStamp(now)];
  return fileName(parts.filter((p) => p).join('_'), ext);
}
