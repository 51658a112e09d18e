// Whole-study files of the sessions a list shows: every trial in long format, one summary row per
// session, and both as one JSON document. Trials are read session by session, with progress
// reported and the page's event loop let through between reads.
import type { Patient, Session, SessionWithTrials } from '../api/types';
import type { SessionItem } from '../state/sessionItem';
import { csvCell, csvLine, TextBytes, type Cell } from './csv';
import {
  KNOWN_SUMMARY_COLUMNS, SESSION_COLUMNS, sessionCells, sessionHeadCells, summaryIndices, TRIAL_COLUMNS, TRIAL_SESSION_CELLS, trialRows, type SessionHead,
} from './tidy';

export const STUDY_FORMAT = 'tessellane-study';
export const STUDY_VERSION = 1;

/**
 * The largest file one export writes. The study worker holds the file and the sessions it read,
 * and posts the bytes as the text of a JSON array of numbers in parts of 4 MB; the native side
 * holds that text and then the bytes. With 100,000 sessions, a 236 MB trials file took about a
 * minute and 2.1 GB at the peak across the processes (see bench/export_limits.py).
 */
export const MAX_EXPORT_BYTES = 256 * 1024 * 1024;

export const TOO_LARGE =
  `the export would be larger than ${MAX_EXPORT_BYTES / 1024 / 1024} MB, more than one file can take; ` +
  'narrow the filters (a test type, a label, fewer patients) and export the parts one by one';

export interface StudyRequest {
  sessions: readonly Session[];
  patient: (id: string) => Pick<Patient, 'external_id'> | null | undefined;
  /** Reads one session with its trials (get_session_with_trials). */
  load: (id: string) => Promise<SessionWithTrials>;
  progress?: (done: number, total: number) => void;
  /** Asked between sessions; true stops the export. */
  cancelled?: () => boolean;
  /** The size past which the export stops with TOO_LARGE; MAX_EXPORT_BYTES unless given. */
  maxBytes?: number;
}

export const CANCELLED = 'the export was cancelled';

/**
 * For loops over every session: answers a promise once `ms` of work have gone by since the last
 * one, which lets the page's events through. At 100,000 sessions the summary rows alone are
 * seconds of work, which would otherwise stop the page.
 */
export function breather(ms = 25): () => Promise<void> | undefined {
  let since = performance.now();
  return () => {
    if (performance.now() - since < ms) return undefined;
    return new Promise<void>((resolve) => setTimeout(() => { since = performance.now(); resolve(); }, 0));
  };
}

/** The summary table's columns for these sessions: the fixed ones, then any further indices. */
async function summaryColumns(rows: Map<string, Cell>[]): Promise<string[]> {
  const known = new Set(KNOWN_SUMMARY_COLUMNS);
  const more = new Set<string>();
  const pause = breather();
  for (const r of rows) {
    for (const k of r.keys()) if (!known.has(k)) more.add(k);
    await pause();
  }
  return [...SESSION_COLUMNS, ...KNOWN_SUMMARY_COLUMNS, ...[...more].sort()];
}

/** One row per session; needs no trials, so it is made from the list alone. */
export async function studySummaryCsv(sessions: readonly Session[], patient: StudyRequest['patient'], max = MAX_EXPORT_BYTES): Promise<Uint8Array> {
  const indices = await summariesOf(sessions);
  const columns = await summaryColumns(indices);
  const out = new TextBytes();
  out.write(csvLine(columns));
  const extra = columns.slice(SESSION_COLUMNS.length);
  const pause = breather();
  for (let i = 0; i < sessions.length; i++) {
    const s = sessions[i];
    out.write(csvLine([...sessionCells(s, patient(s.patient_id)), ...extra.map((c) => indices[i].get(c))]));
    if (out.length > max) throw TOO_LARGE;
    await pause();
  }
  return out.bytes();
}

async function summariesOf(sessions: readonly Session[]): Promise<Map<string, Cell>[]> {
  const pause = breather();
  const out: Map<string, Cell>[] = new Array(sessions.length);
  for (let i = 0; i < sessions.length; i++) {
    out[i] = summaryIndices(sessions[i].summary_json);
    await pause();
  }
  return out;
}

/** What the least size of a session's trials needs: its rows' session part and its counted trials. */
export type CountedSession = SessionHead & Pick<SessionItem, 'trials'>;

/**
 * Bytes the trials file (or the JSON document's trials) takes at the least, from the trial
 * counts the summaries already hold: each row's session part is known, the rest has its
 * narrowest values. More than the limit means the export cannot fit, before a trial is read;
 * the page's slim items are enough, so this needs no read of the list.
 */
export async function leastTrialBytes(kind: 'csv' | 'json', sessions: readonly CountedSession[], patient: StudyRequest['patient']): Promise<number> {
  const rest = TRIAL_COLUMNS.length - TRIAL_SESSION_CELLS;
  // A row's length is a fixed part and its session cells' own: summed, not written, so that a
  // check over 100,000 sessions leaves the page's heap as it was.
  const fixed = kind === 'csv'
    // Trial id and index one digit, "hit", TRUE, no frame drops, every other cell empty; the commas; CRLF.
    ? rest + 10 + 8 + 2
    // Every other cell 0: the record less its session values (each "0" here).
    : record(TRIAL_COLUMNS, Array<Cell>(TRIAL_COLUMNS.length).fill(0)).length - TRIAL_SESSION_CELLS + 2;
  const cell = kind === 'csv' ? (c: Cell) => csvCell(c).length : (c: Cell) => JSON.stringify(c ?? null).length;
  let total = 0;
  const pause = breather();
  for (const s of sessions) {
    await pause();
    if (s.trials === 0) continue;
    let row = fixed;
    const part = sessionHeadCells(s, patient(s.patient_id));
    for (let i = 0; i < TRIAL_SESSION_CELLS; i++) row += cell(part[i]);
    total += s.trials * row;
  }
  return total;
}

/** Whether the trials of these sessions cannot fit in one file, judged from their counts alone. */
export async function cannotFit(kind: 'csv' | 'json', sessions: readonly CountedSession[], patient: StudyRequest['patient'],
  max = MAX_EXPORT_BYTES): Promise<boolean> {
  return (await leastTrialBytes(kind, sessions, patient)) > max;
}

/** Reads asked ahead of the one in use, so that the next answers are on their way meanwhile. */
const READ_AHEAD = 4;

async function eachSession(req: TrialsRequest, use: (s: SessionWithTrials, patient: Pick<Patient, 'external_id'> | null) => void): Promise<void> {
  const total = req.sessions.length;
  req.progress?.(0, total);
  const reads = new Map<number, Promise<SessionWithTrials>>();
  const ask = (i: number) => {
    if (i >= total) return;
    const read = req.load(req.sessions[i].id);
    // One asked ahead may fail after the export has stopped; nobody waits for it then.
    read.catch(() => undefined);
    reads.set(i, read);
  };
  for (let i = 0; i < READ_AHEAD; i++) ask(i);
  for (let i = 0; i < total; i++) {
    if (req.cancelled?.()) throw CANCELLED;
    const s = await reads.get(i)!;
    reads.delete(i);
    ask(i + READ_AHEAD);
    use(s, req.patient(s.patient_id) ?? null);
    req.progress?.(i + 1, total);
  }
}

/** The trials file needs only the sessions' ids: each read brings its session with its trials. */
export type TrialsRequest = Omit<StudyRequest, 'sessions'> & { sessions: readonly Pick<Session, 'id'>[] };

export async function studyTrialsCsv(req: TrialsRequest): Promise<Uint8Array> {
  const max = req.maxBytes ?? MAX_EXPORT_BYTES;
  const out = new TextBytes();
  out.write(csvLine(TRIAL_COLUMNS));
  await eachSession(req, (s, p) => {
    for (const row of trialRows(s, p)) out.write(csvLine(row));
    if (out.length > max) throw TOO_LARGE;
  });
  return out.bytes();
}

const record = (columns: readonly string[], cells: Cell[]) =>
  JSON.stringify(Object.fromEntries(columns.map((c, i) => [c, cells[i] ?? null])));

/** The same tables as one JSON document: "sessions" (the summary rows) and "trials". */
export async function studyJson(req: StudyRequest, exportedAt = new Date()): Promise<Uint8Array> {
  const max = req.maxBytes ?? MAX_EXPORT_BYTES;
  const indices = await summariesOf(req.sessions);
  const columns = await summaryColumns(indices);
  const extra = columns.slice(SESSION_COLUMNS.length);
  const out = new TextBytes();
  out.write(`{"format":${JSON.stringify(STUDY_FORMAT)},"version":${STUDY_VERSION},"exported_at":${JSON.stringify(exportedAt.toISOString())},\n"sessions":[`);
  const pause = breather();
  for (let i = 0; i < req.sessions.length; i++) {
    const s = req.sessions[i];
    out.write((i ? ',\n' : '\n') + record(columns, [...sessionCells(s, req.patient(s.patient_id)), ...extra.map((c) => indices[i].get(c))]));
    await pause();
  }
  out.write('\n],\n"trials":[');
  let first = true;
  await eachSession(req, (s, p) => {
    for (const row of trialRows(s, p)) {
      out.write((first ? '\n' : ',\n') + record(TRIAL_COLUMNS, row));
      first = false;
    }
    if (out.length > max) throw TOO_LARGE;
  });
  out.write('\n]}\n');
  return out.bytes();
}
