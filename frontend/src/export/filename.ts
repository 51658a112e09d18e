// Suggested names of exported files: local dates (as the page and the reports show them), safe
// on every desktop, and short enough for the file system.
import type { Patient, Session } from '../api/types';
import { fileSafe, parseTime } from '../format';
import { characters } from '../limits';

/** Most Linux file systems take names of at most this many bytes. */
export const MAX_NAME_BYTES = 255;

const pad = (n: number) => String(n).padStart(2, '0');

/** The local date, "20261217", and with the time "20261217-0905". */
function localStamp(d: Date, withTime = false): string {
  const day = `${d.getFullYear()}${pad(d.getMonth() + 1)}${pad(d.getDate())}`;
  return withTime ? `${day}-${pad(d.getHours())}${pad(d.getMinutes())}` : day;
}

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

const graphemes = (text: string) => characters(text).map((g) => g.segment);

/** One part of a file name; only parts marked `cut` (free texts) are shortened to fit. */
interface NamePart {
  text: string;
  cut?: boolean;
}

/**
 * The parts made safe, joined by "_" and followed by `ext`, within MAX_NAME_BYTES: the longest
 * free text loses its last whole character (a letter keeps its accents) until the name fits, so
 * the dates that tell two files apart stay whole. A name never starts with "-" (read as an
 * option) or "." (hidden).
 */
function partsFileName(parts: NamePart[], ext: string): string {
  const pieces = parts.map((p) => ({ chars: graphemes(fileSafe(p.text)), cut: p.cut ?? false }));
  const name = () => {
    const joined = pieces
      .map((p) => p.chars.join(''))
      .filter((t) => t)
      .join('_')
      .replace(/^[-._]+/, '');
    return `${joined || 'export'}.${ext}`;
  };
  let text = name();
  while (utf8Length(text) > MAX_NAME_BYTES) {
    const longest = pieces
      .filter((p) => p.cut && p.chars.length > 0)
      .reduce<(typeof pieces)[number] | null>(
        (a, p) => (!a || utf8Length(p.chars.join('')) > utf8Length(a.chars.join('')) ? p : a),
        null,
      );
    if (!longest) break;
    longest.chars.pop();
    while (longest.chars.length && /^[_.-]$/.test(longest.chars[longest.chars.length - 1])) longest.chars.pop();
    text = name();
  }
  return text;
}

/** `stem` made safe and joined with `ext`, cut to MAX_NAME_BYTES between whole characters. */
export function fileName(stem: string, ext: string): string {
  return partsFileName([{ text: stem, cut: true }], ext);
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
  return partsFileName(
    [
      { text: who, cut: true },
      { text: s.test_type },
      { text: s.session_label, cut: true },
      { text: d ? localStamp(d, true) : 'session' },
    ],
    ext,
  );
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
export function studyFileName(
  kind: 'trials' | 'sessions' | 'study',
  f: StudyNameFilter,
  ext: string,
  now = new Date(),
): string {
  const day = (t: string | undefined) => (t ? t.replace(/-/g, '') : '');
  const dates =
    f.from && f.to
      ? f.from === f.to
        ? day(f.from)
        : `${day(f.from)}-${day(f.to)}`
      : f.from
        ? `from${day(f.from)}`
        : f.to
          ? `to${day(f.to)}`
          : '';
  const parts: NamePart[] = [
    { text: kind === 'study' ? 'study' : `study-${kind}` },
    { text: f.patient ?? '', cut: true },
    { text: f.testType ?? '' },
    { text: f.label ?? '', cut: true },
    { text: f.status ?? '' },
    { text: dates },
    { text: localStamp(now) },
  ];
  return partsFileName(
    parts.filter((p) => p.text),
    ext,
  );
}
