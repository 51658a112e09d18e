// One whole-study export from the page's side: refused at once where it cannot fit, else built
// and handed over by a worker (the program's own page), or here where no worker can post calls.
import { errorText } from '../api/bridge';
import { getSessionWithTrials, listAllSessionsRaw } from '../api/commands';
import type { FileFilter } from '../api/plugins';
import { canPostCalls } from '../api/posted';
import type { Patient, Session } from '../api/types';
import { inOrderOf, loadSessions } from '../state/sessionListLoad';
import { choosePath, handOver, SAVE_CANCELLED } from './save';
import {
  CANCELLED, cannotFit, MAX_EXPORT_BYTES, studyJson, studySummaryCsv, studyTrialsCsv, TOO_LARGE, type CountedSession,
} from './study';
import type { StudyJob, StudyKind, StudyNote } from './studyWorker';

export type { StudyKind } from './studyWorker';

export interface StudyFile { name: string; filter: FileFilter; title: string }

/** Reading sessions (done of total), or writing the file (parts sent of all). */
export interface StudyProgress {
  phase: 'reading' | 'writing';
  done: number;
  total: number;
  /** The last part has gone: the file is being written and can no longer be stopped. */
  final?: boolean;
}

export interface StudyExportRequest {
  kind: StudyKind;
  sessions: readonly CountedSession[];
  patient: (id: string) => Pick<Patient, 'external_id'> | null | undefined;
  file: StudyFile;
  progress: (p: StudyProgress) => void;
  /** Stops the export: CANCELLED while reading, SAVE_CANCELLED while writing. */
  signal: AbortSignal;
  maxBytes?: number;
}

/** The path written, or null when the user cancelled the save dialog. */
export async function exportStudy(req: StudyExportRequest): Promise<string | null> {
  const max = req.maxBytes ?? MAX_EXPORT_BYTES;
  // The summaries' trial counts are in the page already: a study that cannot fit is refused
  // before anything is read.
  if (req.kind !== 'summary' && await cannotFit(req.kind === 'trials' ? 'csv' : 'json', req.sessions, req.patient, max)) throw TOO_LARGE;
  if (req.signal.aborted) throw CANCELLED;
  return canPostCalls() ? inWorker(req, max) : onPage(req, max);
}

async function onPage(req: StudyExportRequest, max: number): Promise<string | null> {
  const base = {
    patient: req.patient, load: getSessionWithTrials, maxBytes: max,
    cancelled: () => req.signal.aborted,
    progress: (done: number, total: number) => req.progress({ phase: 'reading', done, total }),
  };
  let bytes: Uint8Array;
  // As in the worker: the trials file reads no list.
  if (req.kind === 'trials') bytes = await studyTrialsCsv({ ...base, sessions: req.sessions });
  else {
    const sessions = await loadSessions(req.sessions.map((s) => s.id));
    bytes = req.kind === 'json' ? await studyJson({ ...base, sessions }) : await studySummaryCsv(sessions, req.patient, max);
  }
  req.progress({ phase: 'writing', done: 0, total: 0 });
  const path = await choosePath(req.file.name, req.file.filter, req.file.title);
  if (path) await handOver(path, bytes, req.signal);
  return path;
}

async function inWorker(req: StudyExportRequest, max: number): Promise<string | null> {
  const ids = req.sessions.map((s) => s.id);
  const externalIds = new Map<string, string | null>();
  for (const s of req.sessions) if (!externalIds.has(s.patient_id)) externalIds.set(s.patient_id, req.patient(s.patient_id)?.external_id ?? null);
  const common = { ids, externalIds: [...externalIds], maxBytes: max, exportedAt: new Date().toISOString() };
  let job: StudyJob;
  if (req.kind === 'trials') job = { ...common, kind: req.kind };
  else {
    const reply = await listAllSessionsRaw();
    job = { ...common, kind: req.kind, list: 'url' in reply ? { url: reply.url } : { sessions: inOrderOf(ids, reply.value as Session[]) } };
  }
  // A cancel while the list was asked for has no listener to tell yet.
  if (req.signal.aborted) throw CANCELLED;

  const worker = new Worker(new URL('./studyWorker.ts', import.meta.url), { type: 'module' });
  try {
    return await new Promise<string | null>((resolve, reject) => {
      let writing = false;
      let lastGone = false;
      let path: string | null = null;
      req.signal.addEventListener('abort', () => {
        if (!lastGone) reject(writing ? SAVE_CANCELLED : CANCELLED);
      }, { once: true });
      worker.onerror = (e) => reject(`the export could not be made: ${e.message || 'its worker did not start'}`);
      worker.onmessage = (e: MessageEvent<StudyNote>) => {
        const n = e.data;
        if ('error' in n) reject(n.error);
        else if ('read' in n) req.progress({ phase: 'reading', done: n.read, total: n.total });
        else if ('sending' in n) {
          lastGone = n.sending === n.of;
          req.progress({ phase: 'writing', done: n.sending - 1, total: n.of, final: lastGone });
        } else if ('saved' in n) resolve(path);
        else {
          writing = true;
          req.progress({ phase: 'writing', done: 0, total: 0 });
          choosePath(req.file.name, req.file.filter, req.file.title).then((chosen) => {
            if (chosen === null) return resolve(null);
            path = chosen;
            worker.postMessage({ path });
          }, (err) => reject(errorText(err)));
        }
      };
      worker.postMessage(job);
    });
  } finally {
    worker.terminate();
  }
}
