// Display helpers. Deterministic (no locale) so screens, exports and tests agree.
import type { Patient, Session } from './api/types';
import { isOutcome, OUTCOME_TABLE } from './outcomes';
import { isPlainObject } from './objects';

const TEST_TYPE_LABELS: Record<string, string> = {
  peripheral_rt: 'Peripheral RT',
  central_rt: 'Central RT',
  visual_field: 'Visual field',
  choice_rt: 'Choice RT',
};

export function testTypeLabel(t: string): string {
  return TEST_TYPE_LABELS[t] ?? t;
}

const STATUS_LABELS: Record<string, string> = {
  in_progress: 'In progress',
  completed: 'Completed',
  aborted: 'Aborted',
};

export function statusLabel(s: string): string {
  return STATUS_LABELS[s] ?? s;
}

/** The space bar's name where keys are shown or typed by name. */
export const SPACE_NAME = 'space';

/** A key as people name it. */
export const keyName = (k: string | null | undefined): string | null => (k === ' ' ? SPACE_NAME : (k ?? null));

export function outcomeLabel(o: string): string {
  return isOutcome(o) ? OUTCOME_TABLE[o].words : o.replace(/_/g, ' ');
}

export function patientName(p: Pick<Patient, 'first_name' | 'last_name'> | null | undefined): string {
  if (!p) return 'Unknown patient';
  const last = p.last_name.trim();
  const first = p.first_name.trim();
  if (last && first) return `${last}, ${first}`;
  return last || first || '(no name)';
}

const pad = (n: number, w = 2) => String(n).padStart(w, '0');

/** Parses an RFC 3339 time or the database's "YYYY-MM-DD HH:MM:SS" (UTC) form. */
export function parseTime(text: string | null | undefined): Date | null {
  if (!text) return null;
  const t = /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}(:\d{2})?$/.test(text) ? text.replace(' ', 'T') + 'Z' : text;
  const d = new Date(t);
  return Number.isNaN(d.getTime()) ? null : d;
}

/** Local date and time to the minute, "2026-12-14 19:05"; the text itself when it is no time. */
export function formatDateTime(text: string | null | undefined): string {
  if (!text) return '—';
  const d = parseTime(text);
  if (!d) return text;
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function formatDate(text: string | null | undefined): string {
  if (!text) return '—';
  const d = parseTime(text);
  if (!d) return text;
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

export function formatMs(ms: number | null | undefined, digits = 0): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return '—';
  return `${ms.toFixed(digits)} ms`;
}

export function formatPercent(x: number | null | undefined): string {
  if (x === null || x === undefined || !Number.isFinite(x)) return '—';
  return `${Math.round(x * 100)} %`;
}

/** Whole years between an ISO date of birth and `at`; null when the date does not parse. */
export function ageYears(dob: string | null | undefined, at: Date = new Date()): number | null {
  if (!dob) return null;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(dob.trim());
  if (!m) return null;
  const y = Number(m[1]),
    mo = Number(m[2]),
    d = Number(m[3]);
  let age = at.getFullYear() - y;
  if (at.getMonth() + 1 < mo || (at.getMonth() + 1 === mo && at.getDate() < d)) age--;
  return age >= 0 ? age : null;
}

export function parseJsonObject(text: string | null | undefined): Record<string, unknown> | null {
  if (!text) return null;
  try {
    const v: unknown = JSON.parse(text);
    return isPlainObject(v) ? v : null;
  } catch {
    return null;
  }
}

function finite(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

/** The median reaction time a summary carries: `median_ms`, `rt.median_ms` or `median`. */
export function summaryMedian(summaryJson: string | null | undefined): number | null {
  return medianOfSummary(parseJsonObject(summaryJson));
}

export function medianOfSummary(s: Record<string, unknown> | null): number | null {
  if (!s) return null;
  const rt = s.rt && typeof s.rt === 'object' ? (s.rt as Record<string, unknown>) : null;
  return finite(s.median_ms) ?? finite(rt?.median_ms) ?? finite(s.median);
}

/** The trials a stored summary counts; 0 where it says nothing. */
export function trialsOfSummary(s: Record<string, unknown> | null): number {
  const n = s?.trials;
  return typeof n === 'number' && Number.isInteger(n) && n > 0 ? n : 0;
}

export function summaryNumber(summaryJson: string | null | undefined, key: string): number | null {
  const s = parseJsonObject(summaryJson);
  if (!s) return null;
  const rt = s.rt && typeof s.rt === 'object' ? (s.rt as Record<string, unknown>) : null;
  return finite(s[key]) ?? finite(rt?.[key]);
}

/** Protocol name recorded in the session's snapshot, if any. */
export function snapshotName(s: Pick<Session, 'protocol_snapshot_json'>): string | null {
  const snap = parseJsonObject(s.protocol_snapshot_json);
  return snap && typeof snap.name === 'string' ? snap.name : null;
}

/** A name usable as a file name on every desktop. */
export function fileSafe(text: string): string {
  const cleaned = text
    .normalize('NFC')
    .replace(/[^\p{L}\p{M}\p{N}._-]+/gu, '_')
    .replace(/_+/g, '_')
    .replace(/^[_.]+|_+$/g, '');
  return cleaned || 'export';
}

/** "1 session", "2 sessions": a count with its noun. */
export function countOf(n: number, noun: string, plural = `${noun}s`): string {
  return `${n} ${n === 1 ? noun : plural}`;
}
