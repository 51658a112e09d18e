// One whole-study export from the page's side: the path is asked first, then the file is built
// and written as it is built by a worker (the program's own page), or built here and handed over
// where no worker can post calls.
import { errorText } from '../api/bridge';
import { getSessionWithTrials, listAllSessionsRaw } from '../api/commands';
import type { FileFilter } from '../api/plugins';
import { canPostCalls } from '../api/posted';
import type { Patient, Session } from '../api/types';
import { inOrderOf, loadSessions } from '../state/sessionListLoad';
import { choosePath, handOver } from './save';
import { CANCELLED, studyJson, studySummaryCsv, studyTrialsCsv, type ListedSession } from './study';
import { beginSave, cancelSave, finishSave, saveId } from './streamedSave';
import type { StudyJob, StudyKind, StudyNote } from './studyWorker';

export type { StudyKind } from './studyWorker';

export interface StudyFile {
  name: string;
  filter: FileFilter;
  title: string;
}

/** Reading sessions (done of total), or writing the file (parts sent of all). */
export interface StudyProgress {
  phase: 'reading' | 'writing';
  done: number;
  total: number;
  /** The file is being put under its name and can no longer be stopped. */
  final?: boolean;
}

interface StudyExportRequest {
  kind: StudyKind;
  sessions: readonly ListedSession[];
  patient: (id: string) => Pick<Patient, 'external_id'> | null | undefined;
  file: StudyFile;
  progress: (p: StudyProgress) => void;
  /** Stops the export with CANCELLED (SAVE_CANCELLED once the file is handed over); nothing is left then. */
  signal: AbortSignal;
  /** The size of the parts the file is written in; the benchmarks and tests set it. */
  partBytes?: number;
}

/** The path written, or null when the user cancelled the save dialog. */
export async function exportStudy(req: StudyExportRequest): Promise<string | null> {
  const path = await choosePath(req.file.name, req.file.filter, req.file.title);
  if (path === null) return null;
  if (req.signal.aborted) throw CANCELLED;
  await (canPostCalls() ? inWorker(req, path) : onPage(req, path));
  return path;
}

async function onPage(req: StudyExportRequest, path: string): Promise<void> {
  const base = {
    patient: req.patient,
    load: getSessionWithTrials,
    cancelled: () => req.signal.aborted,
    progress: (done: number, total: number) => req.progress({ phase: 'reading', done, total }),
  };
  let bytes: Uint8Array;
  // As in the worker: the trials file reads no list.
  if (req.kind === 'trials') bytes = await studyTrialsCsv({ ...base, sessions: req.sessions });
  else {
    const sessions = await loadSessions(req.sessions.map((s) => s.id));
    if (req.signal.aborted) throw CANCELLED;
    bytes = req.kind === 'json' ? await studyJson({ ...base, sessions }) : await studySummaryCsv(sessions, req.patient);
  }
  if (req.signal.aborted) throw CANCELLED;
  req.progress({ phase: 'writing', done: 0, total: 0 });
  await handOver(path, bytes, req.signal);
}

async function jobFor(req: StudyExportRequest, save: string): Promise<StudyJob> {
  const ids = req.sessions.map((s) => s.id);
  const externalIds = new Map<string, string | null>();
  for (const s of req.sessions)
    if (!externalIds.has(s.patient_id)) externalIds.set(s.patient_id, req.patient(s.patient_id)?.external_id ?? null);
  const common = {
    ids,
    externalIds: [...externalIds],
    exportedAt: new Date().toISOString(),
    save,
    partBytes: req.partBytes,
  };
  if (req.kind === 'trials') return { ...common, kind: req.kind };
  const reply = await listAllSessionsRaw();
  return {
    ...common,
    kind: req.kind,
    list: 'url' in reply ? { url: reply.url } : { sessions: inOrderOf(ids, reply.value as Session[]) },
  };
}

async function inWorker(req: StudyExportRequest, path: string): Promise<void> {
  const save = saveId();
  const job = await jobFor(req, save);
  // A cancel while the list was asked for has no listener to tell yet.
  if (req.signal.aborted) throw CANCELLED;
  await beginSave(save, path);
  let finished = false;
  const worker = new Worker(new URL('./studyWorker.ts', import.meta.url), { type: 'module' });
  try {
    await new Promise<void>((resolve, reject) => {
      let finishing = false;
      req.signal.addEventListener(
        'abort',
        () => {
          if (!finishing) reject(CANCELLED);
        },
        { once: true },
      );
      worker.onerror = (e) => reject(`the export could not be made: ${e.message || 'its worker did not start'}`);
      worker.onmessage = (e: MessageEvent<StudyNote>) => {
        const n = e.data;
        if ('error' in n) reject(n.error);
        else if ('read' in n) req.progress({ phase: 'reading', done: n.read, total: n.total });
        else if ('built' in n) {
          // Decided here, on the thread the cancel comes on: from now on the file is written.
          finishing = true;
          req.progress({ phase: 'writing', done: 0, total: 0, final: true });
          finishSave(save, n.built).then(
            () => {
              finished = true;
              resolve();
            },
            (err) => {
              finished = true;
              reject(errorText(err));
            },
          );
        }
      };
      worker.postMessage(job);
    });
  } finally {
    worker.terminate();
    // Whatever stopped the export, its temporary file goes; the finish removes its own on failure.
    if (!finished) await cancelSave(save);
  }
}
