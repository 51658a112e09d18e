// Trials as CSV in long format: one row per trial, every trial field, plus the session's
// identifying fields so rows from several files can be stacked.
import { TRIAL_FIELDS, type Patient, type SessionWithTrials } from '../api/types';

export const CSV_COLUMNS = [
  'patient_id', 'external_id', 'test_type', 'session_label', 'session_status', 'started_at',
  ...TRIAL_FIELDS,
] as const;

export function csvCell(v: unknown): string {
  if (v === null || v === undefined) return '';
  const text = typeof v === 'number' ? (Number.isFinite(v) ? String(v) : '') : String(v);
  return /[",\r\n]/.test(text) || /^\s|\s$/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

export function trialsCsv(s: SessionWithTrials, patient?: Patient | null): string {
  const lines = [CSV_COLUMNS.join(',')];
  for (const t of s.trials) {
    const row: unknown[] = [
      s.patient_id, patient?.external_id ?? null, s.test_type, s.session_label, s.status, s.started_at,
      ...TRIAL_FIELDS.map((f) => t[f]),
    ];
    lines.push(row.map(csvCell).join(','));
  }
  return lines.join('\r\n') + '\r\n';
}
