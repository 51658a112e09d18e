// Export of the sessions a list shows, as study files: the trials, one summary row per session,
// or both in one JSON document.
import { useRef, useState } from 'preact/hooks';
import { errorText } from '../api/bridge';
import { getSessionWithTrials } from '../api/commands';
import type { Patient, Session } from '../api/types';
import { ErrorText } from '../components/controls';
import { studyFileName, type StudyNameFilter } from '../export/filename';
import { CSV_FILTER, JSON_FILTER, SAVE_CANCELLED, saveWithDialog } from '../export/save';
import { countOf } from '../format';
import { loadSessions } from '../state/sessionListLoad';
import { CANCELLED, MAX_EXPORT_BYTES, studyJson, studySummaryCsv, studyTrialsCsv, type StudyRequest } from '../export/study';

type Kind = 'trials' | 'summary' | 'json';

const FILES: Record<Kind, { name: (f: StudyNameFilter) => string; filter: typeof CSV_FILTER; title: string }> = {
  trials: { name: (f) => studyFileName('trials', f, 'csv'), filter: CSV_FILTER, title: "Export the shown sessions' trials as CSV" },
  summary: { name: (f) => studyFileName('sessions', f, 'csv'), filter: CSV_FILTER, title: 'Export a summary of the shown sessions as CSV' },
  json: { name: (f) => studyFileName('study', f, 'json'), filter: JSON_FILTER, title: 'Export the shown sessions and their trials as JSON' },
};

export function StudyExport(props: {
  sessions: readonly Pick<Session, 'id'>[];
  patient: (id: string) => Patient | null | undefined;
  /** What the sessions were chosen by, for the file's name. */
  filter?: StudyNameFilter;
}) {
  const [progress, setProgress] = useState<{ done: number; total: number; saving: boolean } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const cancel = useRef(false);
  const stopWriting = useRef<AbortController | null>(null);
  const n = props.sessions.length;

  const run = async (kind: Kind) => {
    setError(null);
    setNotice(null);
    cancel.current = false;
    let shown = 0;
    const wanted = props.sessions.slice();
    setProgress({ done: 0, total: wanted.length, saving: false });
    let sessions: Session[];
    try {
      // The page keeps only what its lists show; the whole records are read for the export.
      sessions = await loadSessions(wanted.map((s) => s.id));
    } catch (e) {
      setError(errorText(e));
      setProgress(null);
      return;
    }
    const req: StudyRequest = {
      sessions,
      patient: props.patient,
      load: getSessionWithTrials,
      cancelled: () => cancel.current,
      // A redraw for every session would slow a long export; a few a second are enough.
      progress: (done, total) => {
        const now = performance.now();
        if (done === total || now - shown > 150) { shown = now; setProgress({ done, total, saving: false }); }
      },
    };
    setProgress({ done: 0, total: kind === 'summary' ? 0 : n, saving: kind === 'summary' });
    try {
      const bytes = kind === 'trials' ? await studyTrialsCsv(req) : kind === 'json' ? await studyJson(req) : await studySummaryCsv(req.sessions, req.patient);
      setProgress((p) => p && { ...p, saving: true });
      stopWriting.current = new AbortController();
      const path = await saveWithDialog(FILES[kind].name(props.filter ?? {}), FILES[kind].filter, bytes, FILES[kind].title, stopWriting.current.signal);
      if (path) setNotice(`Saved ${countOf(n, 'session')} to ${path}`);
    } catch (e) {
      if (e !== CANCELLED && e !== SAVE_CANCELLED) setError(errorText(e));
      if (e === SAVE_CANCELLED) setNotice('The export was cancelled.');
    } finally {
      stopWriting.current = null;
      setProgress(null);
    }
  };

  const busy = progress !== null;
  return (
    <div class="card study-export" aria-label="Study export">
      <div class="study-export-row">
        <span>Export the {n === 1 ? 'shown session' : `${n} shown sessions`}:</span>
        <button type="button" class="btn" disabled={busy || n === 0} onClick={() => run('trials')}>Trials CSV</button>
        <button type="button" class="btn" disabled={busy || n === 0} onClick={() => run('summary')}>Session summary CSV</button>
        <button type="button" class="btn" disabled={busy || n === 0} onClick={() => run('json')}>Both as JSON</button>
      </div>
      {progress && (
        <div role="status">
          <div class="progress" role="progressbar" aria-valuemin={0} aria-valuemax={progress.total} aria-valuenow={progress.done}>
            <div class="progress-bar" style={{ width: `${progress.total ? (100 * progress.done) / progress.total : 100}%` }} />
          </div>
          <span class="muted">
            {progress.saving ? 'Writing the file…' : `Reading session ${progress.done.toLocaleString('en')} of ${progress.total.toLocaleString('en')}…`}
          </span>{' '}
          <button type="button" class="btn" onClick={() => { cancel.current = true; stopWriting.current?.abort(); }}>Cancel</button>
        </div>
      )}
      <ErrorText error={error} />
      {notice && <div class="success-text" role="status">{notice}</div>}
      <p class="muted study-export-note">
        One file holds at most {MAX_EXPORT_BYTES / 1024 / 1024} MB: about 290,000 trials in the trials CSV, about half as
        many in the JSON file, whose rows carry their column names. A larger export stops before anything is written and says so; narrow the filters and
        export the parts one by one. Reading takes about two milliseconds a session.
      </p>
    </div>
  );
}
