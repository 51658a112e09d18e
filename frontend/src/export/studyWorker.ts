// Builds a whole-study file off the page's thread and writes it as it is built. The page has
// begun the save at the chosen path and sends the ids and the patients' external ids; this
// worker reads the sessions and their trials itself (posted calls) and sends the file's bytes in
// parts as they are made. The page finishes the save, so that a cancel and the finish are
// decided on one thread. So neither the records nor the file weigh on the page's thread, and
// no process holds the whole file.
import { errorText } from '../api/bridge';
import { commandsOver } from '../api/commands';
import { postedInvoke } from '../api/posted';
import type { Session } from '../api/types';
import { inOrderOf } from '../state/sessionListLoad';
import { openList, readSlabs, slabSessions } from '../state/sessionListRead';
import { writeStudyJson, writeStudySummaryCsv, writeStudyTrialsCsv } from './study';
import { StreamedSave } from './streamedSave';

export type StudyKind = StudyJob['kind'];

/** The session list as the page was answered: the address of a large one, or the wanted sessions. */
type StudyList = { url: string } | { sessions: Session[] };

/** The trials file reads no list: each session comes with its trials. */
export type StudyJob = {
  ids: string[];
  externalIds: [id: string, externalId: string | null][];
  exportedAt: string;
  /** The save the page began; the worker sends its parts and finishes it. */
  save: string;
  partBytes?: number;
} & ({ kind: 'trials' } | { kind: 'summary' | 'json'; list: StudyList });

export type StudyNote =
  | { read: number; total: number }
  /** Every part is in; the page finishes the save. */
  | { built: number }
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

async function build(job: StudyJob, out: StreamedSave): Promise<void> {
  let noted = 0;
  const progress = (read: number, total: number) => {
    const now = performance.now();
    if (read === total || now - noted >= NOTE_MS) {
      noted = now;
      note({ read, total });
    }
  };
  // The summary needs the list alone, so its reading is what the progress tells.
  const listed = job.kind === 'summary' ? (found: number) => progress(found, job.ids.length) : () => undefined;
  const external = new Map(job.externalIds);
  const base = {
    patient: (id: string) => (external.has(id) ? { external_id: external.get(id) ?? null } : undefined),
    load: commandsOver(postedInvoke).getSessionWithTrials,
    progress,
  };
  if (job.kind === 'trials') return writeStudyTrialsCsv({ ...base, sessions: job.ids.map((id) => ({ id })) }, out);
  const sessions = 'url' in job.list ? await sessionsAt(job.list.url, job.ids, listed) : job.list.sessions;
  if (job.kind === 'summary') return writeStudySummaryCsv(sessions, base.patient, out);
  return writeStudyJson({ ...base, sessions }, out, new Date(job.exportedAt));
}

self.onmessage = async (e: MessageEvent<StudyJob>) => {
  try {
    const out = new StreamedSave(e.data.save, e.data.partBytes);
    await build(e.data, out);
    note({ built: await out.end() });
  } catch (err) {
    note({ error: errorText(err) });
  }
};
