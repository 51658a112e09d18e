// The page's one copy of the big lists: every patient and every session, fetched once and kept
// in line with the page's own changes. Views read it and show at once, with a loading state
// until the first answer arrives. A session is kept in a slim form: the heavy JSON texts are
// read once for what the lists show and then let go.
import { onCommandDone } from '../api/bridge';
import { listPatients } from '../api/commands';
import type { Patient, Session } from '../api/types';
import { patientName, summaryMedian } from '../format';
import { problem, type Problem } from '../messages';
import { fold } from '../search';
import { createStore, useStore, type Store } from './store';
import { sessionItem, type SessionItem } from './sessionItem';
import { loadSessionItems } from './sessionListLoad';

export { sessionItem, sessionSearchText, type SessionItem } from './sessionItem';

export interface RecordList<T> {
  /** null until the first answer. */
  items: T[] | null;
  /** The last fetch's failure; kept items stay shown beside it. */
  error: Problem | null;
  loading: boolean;
  /** While a long first answer comes in pieces: how many of its items have been read. */
  read?: number;
}

const EMPTY = { items: null, error: null, loading: false };
export const patientRecords: Store<RecordList<Patient>> = createStore<RecordList<Patient>>(EMPTY);
export const sessionRecords: Store<RecordList<SessionItem>> = createStore<RecordList<SessionItem>>(EMPTY);

type Patch = (items: SessionItem[]) => SessionItem[];

let patientSeq = 0;
let sessionSeq = 0;
// Changes heard while a session fetch is on its way: the answer may predate them. Each patch
// gives the same result when applied twice, so applying them to a newer answer is harmless.
let pendingPatches: Patch[] = [];

/** Fetches every patient (archived ones too); the newest fetch wins. */
async function reloadPatients(): Promise<void> {
  const n = ++patientSeq;
  patientRecords.set((s) => ({ ...s, loading: true }));
  try {
    const items = await listPatients(true);
    if (n === patientSeq) patientRecords.set({ items, error: null, loading: false });
  } catch (e) {
    if (n === patientSeq)
      patientRecords.set((s) => ({ ...s, error: problem('The patients could not be loaded.', e), loading: false }));
  }
}

/** Fetches every session, newest first; the newest fetch wins. */
async function reloadSessions(): Promise<void> {
  const n = ++sessionSeq;
  pendingPatches = [];
  sessionRecords.set((s) => ({ ...s, loading: true }));
  try {
    let items = await loadSessionItems((read) => {
      if (n === sessionSeq) sessionRecords.set((s) => ({ ...s, read }));
    });
    if (n !== sessionSeq) return;
    for (const p of pendingPatches) items = p(items);
    pendingPatches = [];
    sessionRecords.set({ items, error: null, loading: false });
  } catch (e) {
    if (n === sessionSeq)
      sessionRecords.set((s) => ({
        ...s,
        error: problem('The sessions could not be loaded.', e),
        loading: false,
        read: undefined,
      }));
  }
}

function reloadRecords(): Promise<void> {
  return Promise.all([reloadPatients(), reloadSessions()]).then(() => undefined);
}

/** Fetches a list that has never answered or whose last fetch failed. */
export function ensureRecords(): void {
  const p = patientRecords.get();
  if (!p.loading && (p.items === null || p.error)) void reloadPatients();
  const s = sessionRecords.get();
  if (!s.loading && (s.items === null || s.error)) void reloadSessions();
}

// Newest started_at first, as the native list orders them (byte order of the time text).
function byStartDesc(a: SessionItem, b: SessionItem): number {
  return a.started_at < b.started_at ? 1 : a.started_at > b.started_at ? -1 : 0;
}

export function upsertSession(items: SessionItem[], s: SessionItem): SessionItem[] {
  const rest = items.filter((x) => x.id !== s.id);
  // The first position whose start is not newer than this one.
  let lo = 0,
    hi = rest.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (byStartDesc(rest[mid], s) < 0) lo = mid + 1;
    else hi = mid;
  }
  return [...rest.slice(0, lo), s, ...rest.slice(lo)];
}

function patchSessions(patch: Patch): void {
  if (sessionRecords.get().loading) pendingPatches.push(patch);
  sessionRecords.set((st) => (st.items ? { ...st, items: patch(st.items) } : st));
}

/** Follows the page's own changes; each patch does what the native command did. */
function follow(cmd: string, args: Record<string, unknown>, value: unknown): void {
  switch (cmd) {
    case 'create_patient':
    case 'update_patient':
    case 'archive_patient':
      void reloadPatients();
      break;
    case 'create_session':
    case 'complete_session': {
      const item = sessionItem(value as Session);
      patchSessions((items) => upsertSession(items, item));
      break;
    }
    case 'discard_session': {
      const id = args.sessionId;
      patchSessions((items) =>
        items.some((x) => x.id === id && x.status === 'in_progress')
          ? items.filter((x) => !(x.id === id && x.status === 'in_progress'))
          : items,
      );
      break;
    }
    case 'refresh_session_summary': {
      const id = args.sessionId;
      const median = summaryMedian(String(args.summaryJson));
      patchSessions((items) =>
        items.map((x) => (x.id === id && x.status !== 'in_progress' ? { ...x, median_ms: median } : x)),
      );
      break;
    }
    case 'restore_database':
    case 'erase_all_data':
      void reloadRecords();
      break;
    default:
  }
}

let stopFollowing: (() => void) | null = null;

/** Starts keeping the lists: fetches them and follows later changes. */
export function startRecords(): Promise<void> {
  stopFollowing ??= onCommandDone(follow);
  return reloadRecords();
}

/** Patients by id, with each one's folded searchable text; rebuilt only when the list changes. */
interface PatientIndex {
  byId: Map<string, Patient>;
  /** Folded name, both orders, external id and date of birth. */
  hay: Map<string, string>;
}

const indexCache = new WeakMap<Patient[], PatientIndex>();

export function patientIndex(patients: Patient[]): PatientIndex {
  let idx = indexCache.get(patients);
  if (!idx) {
    const byId = new Map<string, Patient>();
    const hay = new Map<string, string>();
    for (const p of patients) {
      byId.set(p.id, p);
      hay.set(p.id, patientHay(p));
    }
    idx = { byId, hay };
    indexCache.set(patients, idx);
  }
  return idx;
}

export function patientHay(p: Patient): string {
  return fold(
    [
      p.first_name,
      p.last_name,
      `${p.first_name} ${p.last_name}`,
      patientName(p),
      p.external_id ?? '',
      p.dob ?? '',
    ].join('\n'),
  );
}

export function usePatients(): RecordList<Patient> {
  return useStore(patientRecords);
}

export function useSessions(): RecordList<SessionItem> {
  return useStore(sessionRecords);
}
