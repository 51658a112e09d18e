// Builds a whole-study file off the page's thread and hands it to the native side. The page sends
// the ids and the patients' external ids; this worker reads the sessions and their trials itself
// (posted calls), builds the file and, once the page has a path for it, posts it in parts. So
// neither the records, the file nor its hand-over weigh on the page's thread or its heap.
import { errorText } from '../api/bridge';
import { commandsOver } from '../api/commands';
import { postedInvoke } from '../api/posted';
import type { Session } from '../api/types';
import { inOrderOf } from '../state/sessionListLoad';
import { openList, readSlabs, slabSessions } from '../state/sessionListRead';
import { postSaveFile } from './handover';
import { studyJson, studySummaryCsv, studyTrialsCsv } from './study';

export type StudyKind = StudyJob['kind'];

/** The session list as the page was answered: the address of a large one, or the wanted sessions. */
export type StudyList = { url: string } | { sessions: Session[] };

/** The trials file reads no list: each session comes with its trials. */
export type StudyJob = {
  ids: string[];
  externalIds: [id: string, externalId: string | null][];
  maxBytes: number;
  exportedAt: string;
} & ({ kind: 'trials' } | { kind: 'summary' | 'json'; list: StudyList });
/** Sent once the file is built: where to write it. */
export interface StudyWrite { path: string }

export type StudyNote =
  | { read: number; total: number }
  | { built: number }
  | { sending: number; of: number }
  | { saved: true }
  | { error: string };

const note = (n: StudyNote) => self.postMessage(n);

/** A few progress notes a second are enough; one a session would keep the page busy. */
const NOTE_MS = 100;

async function sessionsAt(url: string, ids: readonly string[], progress: (found: number) => void): Promise<Session[]> {
  const body = await openList(url);
  const wanted = new Set(ids);
  const found: Session[] = [];
  let first = 0;
  try {
    await readSlabs(body, (bytes, count) => {
      for (const s of slabSessions(bytes, count, first, wanted)) found.push(s);
      first += count;
      progress(found.length);
      return undefined;
    });
  } catch (err) {
    throw `the session list could not be read: ${errorText(err)}`;
  }
  return inOrderOf(ids, found);
}

async function build(job: StudyJob): Promise<Uint8Array> {
  let noted = 0;
  const progress = (read: number, total: number) => {
    const now = performance.now();
    if (read === total || now - noted >= NOTE_MS) { noted = now; note({ read, total }); }
  };
  // The summary needs the list alone, so its reading is what the progress tells.
  const listed = job.kind === 'summary' ? (found: number) => progress(found, job.ids.length) : () => undefined;
  const external = new Map(job.externalIds);
  const base = {
    patient: (id: string) => (external.has(id) ? { external_id: external.get(id) ?? null } : undefined),
    load: commandsOver(postedInvoke).getSessionWithTrials,
    maxBytes: job.maxBytes,
    progress,
  };
  if (job.kind === 'trials') return studyTrialsCsv({ ...base, sessions: job.ids.map((id) => ({ id })) });
  const sessions = 'url' in job.list ? await sessionsAt(job.list.url, job.ids, listed) : job.list.sessions;
  if (job.kind === 'summary') return studySummaryCsv(sessions, base.patient, job.maxBytes);
  return studyJson({ ...base, sessions }, new Date(job.exportedAt));
}

let built: Uint8Array | null = null;

self.onmessage = async (e: MessageEvent<StudyJob | StudyWrite>) => {
  try {
    if ('path' in e.data) {
      const bytes = built;
      built = null;
      if (!bytes) throw 'the file could not be handed over: it was not built';
      await postSaveFile(e.data.path, bytes, undefined, (sending, of) => note({ sending, of }));
      note({ saved: true });
      return;
    }
    built = await build(e.data);
    note({ built: built.length });
  } catch (err) {
    note({ error: errorText(err) });
  }
};
