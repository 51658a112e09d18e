// Filtering, search and sorting of the whole session list, quick enough to answer every key
// press over a clinic's years of sessions: search texts and sort ranks are worked out once per
// list and kept.
import type { Patient } from '../api/types';
import { patientName, statusLabel, testTypeLabel } from '../format';
import { fold, queryWords } from '../search';
import { orderBy } from './order';
import type { SessionItem } from '../state/records';
import { patientIndex } from '../state/records';

export interface SessionFilter {
  patientId: string;
  testType: string;
  label: string;
  status: string;
}

export const NO_FILTER: SessionFilter = { patientId: '', testType: '', label: '', status: '' };

type Filterable = Pick<SessionItem, 'patient_id' | 'test_type' | 'session_label' | 'status'>;

export function filterSessions<T extends Filterable>(sessions: T[], f: SessionFilter): T[] {
  if (!f.patientId && !f.testType && !f.label && !f.status) return sessions;
  return sessions.filter((s) =>
    (!f.patientId || s.patient_id === f.patientId) &&
    (!f.testType || s.test_type === f.testType) &&
    (!f.label || s.session_label === f.label) &&
    (!f.status || s.status === f.status));
}

const hayCache = new WeakMap<SessionItem[], Map<string, string>>();

/** The folded text of a session that search looks in, besides its patient's. */
function sessionHays(items: SessionItem[]): Map<string, string> {
  let m = hayCache.get(items);
  if (!m) {
    m = new Map();
    for (const s of items) m.set(s.id, fold(`${s.protocol_name ?? ''}\n${testTypeLabel(s.test_type)}\n${s.session_label}\n${statusLabel(s.status)}`));
    hayCache.set(items, m);
  }
  return m;
}

/**
 * Sessions whose patient (name, external id, date of birth) or session (protocol, test type,
 * label, status) holds every word of the query, regardless of case and diacritics.
 * `all` is the whole list the items were taken from (its search texts are kept with it).
 */
export function searchSessions(items: SessionItem[], all: SessionItem[], patients: Patient[], query: string): SessionItem[] {
  const words = queryWords(query);
  if (words.length === 0) return items;
  const own = sessionHays(all);
  const theirs = patientIndex(patients).hay;
  return items.filter((s) => {
    const p = theirs.get(s.patient_id) ?? '';
    const o = own.get(s.id) ?? '';
    for (const w of words) if (!p.includes(w) && !o.includes(w)) return false;
    return true;
  });
}

export type SortKey = 'started' | 'patient' | 'test' | 'label' | 'status' | 'median';
export interface SortOrder { key: SortKey; desc: boolean }
export const NEWEST_FIRST: SortOrder = { key: 'started', desc: true };

/**
 * The sessions in the asked order. The list comes newest first; sessions that tie keep that
 * order. A session without a median comes last in both directions.
 */
export function sortSessions(items: SessionItem[], order: SortOrder, patients: Patient[]): SessionItem[] {
  if (order.key === 'started') return order.desc ? items : [...items].reverse();
  if (order.key === 'median') return orderBy(items, (s) => s.median_ms, order.desc);
  const byId = patientIndex(patients).byId;
  const text = order.key === 'patient' ? (s: SessionItem) => patientName(byId.get(s.patient_id))
    : order.key === 'test' ? (s: SessionItem) => testTypeLabel(s.test_type)
    : order.key === 'label' ? (s: SessionItem) => s.session_label
    : (s: SessionItem) => statusLabel(s.status);
  return orderBy(items, text, order.desc);
}
