// Export of the sessions a list shows, as study files: the trials, one summary row per session,
// or both in one JSON document.
import { useRef, useState } from 'preact/hooks';
import { errorText } from '../api/bridge';
import type { Patient } from '../api/types';
import { ErrorText } from '../components/controls';
import { studyFileName, type StudyNameFilter } from '../export/filename';
import { CSV_FILTER, JSON_FILTER, SAVE_CANCELLED } from '../export/save';
import { CANCELLED, type ListedSession } from '../export/study';
import { exportStudy, type StudyFile, type StudyKind, type StudyProgress } from '../export/studyExport';
import { countOf } from '../format';

/** A cancel leaves no file, at whatever stage it came: not a part, not the temporary file. */
const CANCELLED_NOTICE = 'The export was cancelled. No file was written.';

const FILES: Record<StudyKind, { name: (f: StudyNameFilter) => string } & Omit<StudyFile, 'name'>> = {
  trials: {
    name: (f) => studyFileName('trials', f, 'csv'),
    filter: CSV_FILTER,
    title: "Export the shown sessions' trials as CSV",
  },
  summary: {
    name: (f) => studyFileName('sessions', f, 'csv'),
    filter: CSV_FILTER,
    title: 'Export a summary of the shown sessions as CSV',
  },
  json: {
    name: (f) => studyFileName('study', f, 'json'),
    filter: JSON_FILTER,
    title: 'Export the shown sessions and their trials as JSON',
  },
};

export function StudyExport(props: {
  sessions: readonly ListedSession[];
  patient: (id: string) => Patient | null | undefined;
  /** What the sessions were chosen by, for the file's name. */
  filter?: StudyNameFilter;
}) {
  const [progress, setProgress] = useState<StudyProgress | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const stop = useRef<AbortController | null>(null);
  const n = props.sessions.length;

  const run = async (kind: StudyKind) => {
    setError(null);
    setNotice(null);
    stop.current = new AbortController();
    let shown = 0;
    setProgress({ phase: 'reading', done: 0, total: kind === 'summary' ? 0 : n });
    try {
      const { name, ...file } = FILES[kind];
      const path = await exportStudy({
        kind,
        sessions: props.sessions.slice(),
        patient: props.patient,
        file: { name: name(props.filter ?? {}), ...file },
        signal: stop.current.signal,
        // A redraw for every session would slow a long export; a few a second are enough.
        progress: (p) => {
          const now = performance.now();
          if (p.phase === 'writing' || p.done === p.total || now - shown > 150) {
            shown = now;
            setProgress(p);
          }
        },
      });
      if (path) setNotice(`Saved ${countOf(n, 'session')} to ${path}`);
    } catch (e) {
      if (e === CANCELLED || e === SAVE_CANCELLED) setNotice(CANCELLED_NOTICE);
      else setError(errorText(e));
    } finally {
      stop.current = null;
      setProgress(null);
    }
  };

  const busy = progress !== null;
  return (
    <div class="card study-export" aria-label="Study export">
      <div class="study-export-row">
        <span>Export the {n === 1 ? 'shown session' : `${n} shown sessions`}:</span>
        <button type="button" class="btn" disabled={busy || n === 0} onClick={() => run('trials')}>
          Trials CSV
        </button>
        <button type="button" class="btn" disabled={busy || n === 0} onClick={() => run('summary')}>
          Session summary CSV
        </button>
        <button type="button" class="btn" disabled={busy || n === 0} onClick={() => run('json')}>
          Both as JSON
        </button>
      </div>
      {progress && (
        <div role="status">
          <div
            class="progress"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={progress.total}
            aria-valuenow={progress.done}
          >
            <div
              class="progress-bar"
              style={{ width: `${progress.total ? (100 * progress.done) / progress.total : 100}%` }}
            />
          </div>
          <span class="muted">
            {progress.phase === 'writing'
              ? 'Writing the file…'
              : progress.total
                ? `Reading session ${progress.done.toLocaleString('en')} of ${progress.total.toLocaleString('en')}…`
                : 'Reading the sessions…'}
          </span>{' '}
          <button type="button" class="btn" disabled={progress.final} onClick={() => stop.current?.abort()}>
            Cancel
          </button>
        </div>
      )}
      <ErrorText error={error} />
      {notice && (
        <div class="success-text" role="status">
          {notice}
        </div>
      )}
      <p class="muted study-export-note">
        The file is written as it is made, under its name only once complete, so an export may be as large as the disk
        has room for: about 7 kB a session of 30 trials in the trials CSV, 24 kB in the JSON file, whose rows carry
        their column names. Reading takes about half a millisecond a session.
      </p>
    </div>
  );
}
