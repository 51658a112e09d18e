// Whole-study files of the sessions a list shows: every trial in long format, one summary row per
// session, and both as one JSON document. Trials are read session by session, with progress
// reported and the page's event loop let through between reads.
import type { Patient, Session, SessionWithTrials } from '../api/types';
import { csvLine, TextBytes, type Cell, type TextSink } from './csv';
import { KNOWN_SUMMARY_COLUMNS, SESSION_COLUMNS, sessionCells, summaryIndices, TRIAL_COLUMNS, trialRows } from './tidy';

const STUDY_FORMAT = 'tessellane-study';
const STUDY_VERSION = 1;

export interface StudyRequest {
  sessions: readonly Session[];
  patient: (id: string) => Pick<Patient, 'external_id'> | null | undefined;
  /** Reads one session with its trials (get_session_with_trials). */
  load: (id: string) => Promise<SessionWithTrials>;
  progress?: (done: number, total: number) => void;
  /** Asked between sessions; true stops the export. */
  cancelled?: () => boolean;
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
    return new Promise<void>((resolve) =>
      setTimeout(() => {
        since = performance.now();
        resolve();
      }, 0),
    );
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

/** The whole file in memory, for a sink-writing function below. */
async function held(write: (out: TextSink) => Promise<void>): Promise<Uint8Array> {
  const out = new TextBytes();
  await write(out);
  return out.bytes();
}

/** One row per session; needs no trials, so it is made from the list alone. */
export async function writeStudySummaryCsv(
  sessions: readonly Session[],
  patient: StudyRequest['patient'],
  out: TextSink,
): Promise<void> {
  const indices = await summariesOf(sessions);
  const columns = await summaryColumns(indices);
  out.write(csvLine(columns));
  const extra = columns.slice(SESSION_COLUMNS.length);
  const pause = breather();
  for (let i = 0; i < sessions.length; i++) {
    const s = sessions[i];
    out.write(csvLine([...sessionCells(s, patient(s.patient_id)), ...extra.map((c) => indices[i].get(c))]));
    await out.ready();
    await pause();
  }
}

export const studySummaryCsv = (sessions: readonly Session[], patient: StudyRequest['patient']) =>
  held((out) => writeStudySummaryCsv(sessions, patient, out));

async function summariesOf(sessions: readonly Session[]): Promise<Map<string, Cell>[]> {
  const pause = breather();
  const out: Map<string, Cell>[] = new Array(sessions.length);
  for (let i = 0; i < sessions.length; i++) {
    out[i] = summaryIndices(sessions[i].summary_json);
    await pause();
  }
  return out;
}

/** What an export needs of a listed session before it reads it: which it is, and whose. */
export type ListedSession = Pick<Session, 'id' | 'patient_id'>;

/** Reads asked ahead of the one in use, so that the next answers are on their way meanwhile. */
const READ_AHEAD = 4;

async function eachSession(
  req: TrialsRequest & { out?: TextSink },
  use: (s: SessionWithTrials, patient: Pick<Patient, 'external_id'> | null) => void,
): Promise<void> {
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
    await req.out?.ready();
    req.progress?.(i + 1, total);
  }
}

/** The trials file needs only the sessions' ids: each read brings its session with its trials. */
type TrialsRequest = Omit<StudyRequest, 'sessions'> & { sessions: readonly Pick<Session, 'id'>[] };

export async function writeStudyTrialsCsv(req: TrialsRequest, out: TextSink): Promise<void> {
  out.write(csvLine(TRIAL_COLUMNS));
  await eachSession({ ...req, out }, (s, p) => {
    for (const row of trialRows(s, p)) out.write(csvLine(row));
  });
}

export const studyTrialsCsv = (req: TrialsRequest) => held((out) => writeStudyTrialsCsv(req, out));

const record = (columns: readonly string[], cells: Cell[]) =>
  JSON.stringify(Object.fromEntries(columns.map((c, i) => [c, cells[i] ?? null])));

/** The same tables as one JSON document: "sessions" (the summary rows) and "trials". */
export async function writeStudyJson(req: StudyRequest, out: TextSink, exportedAt = new Date()): Promise<void> {
  const indices = await summariesOf(req.sessions);
  const columns = await summaryColumns(indices);
  const extra = columns.slice(SESSION_COLUMNS.length);
  out.write(
    `{"format":${JSON.stringify(STUDY_FORMAT)},"version":${STUDY_VERSION},"exported_at":${JSON.stringify(exportedAt.toISOString())},\n"sessions":[`,
  );
  const pause = breather();
  for (let i = 0; i < req.sessions.length; i++) {
    const s = req.sessions[i];
    out.write(
      (i ? ',\n' : '\n') +
        record(columns, [...sessionCells(s, req.patient(s.patient_id)), ...extra.map((c) => indices[i].get(c))]),
    );
    await out.ready();
    await pause();
  }
  out.write('\n],\n"trials":[');
  let first = true;
  await eachSession({ ...req, out }, (s, p) => {
    for (const row of trialRows(s, p)) {
      out.write((first ? '\n' : ',\n') + record(TRIAL_COLUMNS, row));
      first = false;
    }
  });
  out.write('\n]}\n');
}

export const studyJson = (req: StudyRequest, exportedAt = new Date()) =>
  held((out) => writeStudyJson(req, out, exportedAt));
