// Filtering, search and sorting of the whole session list, quick enough to answer every key
// press over a clinic's years of sessions: search texts and sort ranks are worked out once per
// list and kept.
import type { Patient } from '../api/types';
import { parseTime, patientName, statusLabel, testTypeLabel } from '../format';
import { queryWords } from '../search';
import { orderBy, orderByRank, textRanks } from '../order';
import type { SessionItem } from './records';
import { patientIndex } from './records';

export interface SessionFilter {
  patientId: string;
  testType: string;
  label: string;
  status: string;
  /** First and last local day of the sessions' start, "YYYY-MM-DD", both included; '' for open. */
  from: string;
  to: string;
}

export const NO_FILTER: SessionFilter = { patientId: '', testType: '', label: '', status: '', from: '', to: '' };

type Filterable = Pick<SessionItem, 'patient_id' | 'test_type' | 'session_label' | 'status' | 'started_at'>;

/** The local calendar day a session started on, as "YYYY-MM-DD" ('' when the time cannot be read). */
function startDay(startedAt: string): string {
  const d = parseTime(startedAt);
  if (!d) return '';
  return `${String(d.getFullYear()).padStart(4, '0')}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

export function filterSessions<T extends Filterable>(sessions: T[], f: SessionFilter): T[] {
  if (!f.patientId && !f.testType && !f.label && !f.status && !f.from && !f.to) return sessions;
  const inDays = (s: T) => {
    if (!f.from && !f.to) return true;
    const day = startDay(s.started_at);
    return day !== '' && (!f.from || day >= f.from) && (!f.to || day <= f.to);
  };
  return sessions.filter(
    (s) =>
      (!f.patientId || s.patient_id === f.patientId) &&
      (!f.testType || s.test_type === f.testType) &&
      (!f.label || s.session_label === f.label) &&
      (!f.status || s.status === f.status) &&
      inDays(s),
  );
}

/**
 * Sessions whose patient (name, external id, date of birth) or session (protocol, test type,
 * label, status) holds every word of the query, regardless of case and diacritics.
 */
export function searchSessions(items: SessionItem[], patients: Patient[], query: string): SessionItem[] {
  const words = queryWords(query);
  if (words.length === 0) return items;
  const hay = patientIndex(patients).hay;
  // Each word is looked up once per patient, not once per session.
  const whose = words.map((w) => {
    const ids = new Set<string>();
    for (const [id, h] of hay) if (h.includes(w)) ids.add(id);
    return ids;
  });
  return items.filter((s) => {
    for (let k = 0; k < words.length; k++)
      if (!whose[k].has(s.patient_id) && !s.search.includes(words[k])) return false;
    return true;
  });
}

export type SortKey = 'started' | 'patient' | 'test' | 'label' | 'status' | 'median';
export interface SortOrder {
  key: SortKey;
  desc: boolean;
}
export const NEWEST_FIRST: SortOrder = { key: 'started', desc: true };

/**
 * The sessions in the asked order. The list comes newest first; sessions that tie keep that
 * order. A session without a median comes last in both directions.
 */
export function sortSessions(items: SessionItem[], order: SortOrder, patients: Patient[]): SessionItem[] {
  if (order.key === 'started') return order.desc ? items : [...items].reverse();
  if (order.key === 'median') return orderBy(items, (s) => s.median_ms, order.desc);
  if (order.key === 'patient') {
    const rank = patientRanks(patients);
    return orderByRank(items, (s) => rank.get(s.patient_id) ?? null, rank.size, order.desc);
  }
  const text =
    order.key === 'test'
      ? (s: SessionItem) => testTypeLabel(s.test_type)
      : order.key === 'label'
        ? (s: SessionItem) => s.session_label
        : (s: SessionItem) => statusLabel(s.status);
  return orderBy(items, text, order.desc);
}

const rankCache = new WeakMap<Patient[], Map<string, number>>();

/** Each patient's place in the order of shown names; sessions sort by it. */
function patientRanks(patients: Patient[]): Map<string, number> {
  let m = rankCache.get(patients);
  if (!m) {
    const byName = textRanks(patients.map((p) => patientName(p)));
    m = new Map(patients.map((p) => [p.id, byName.get(patientName(p))!]));
    rankCache.set(patients, m);
  }
  return m;
}
