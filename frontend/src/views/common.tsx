// Pieces shared by the views: data loading, page header, badges.
import type { ComponentChildren } from 'preact';
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { ErrorText } from '../components/controls';
import { formatDateTime, formatMs, outcomeLabel, statusLabel, testTypeLabel } from '../format';
import { problem, type Problem } from '../messages';
import type { RecordList, SessionItem } from '../state/records';
import { navigate } from '../state/route';
import { eyeLabel, type Eye } from '../procedures/eye';

export interface Loaded<T> {
  data: T | undefined;
  error: Problem | null;
  loading: boolean;
  reload: () => void;
}

/** Runs `load` on mount and whenever `deps` change; the newest call wins. `what` names a failure. */
export function useLoad<T>(load: () => Promise<T>, deps: unknown[], what = 'The data could not be loaded.'): Loaded<T> {
  const [data, setData] = useState<T | undefined>(undefined);
  const [error, setError] = useState<Problem | null>(null);
  const [loading, setLoading] = useState(true);
  const [tick, setTick] = useState(0);
  const seq = useRef(0);
  useEffect(() => {
    const n = ++seq.current;
    setLoading(true);
    load().then(
      (v) => { if (n === seq.current) { setData(v); setError(null); setLoading(false); } },
      (e) => { if (n === seq.current) { setError(problem(what, e)); setLoading(false); } },
    );
  }, [...deps, tick]);
  return { data, error, loading, reload: useCallback(() => setTick((t) => t + 1), []) };
}

/**
 * Runs one action at a time, keeping its failure for display. `what` says what could not be done
 * (a run may name its own); a text given to `setError` is the reason.
 */
export function useAction(what = 'That could not be done.'): {
  busy: boolean;
  error: Problem | null;
  setError: (e: string | Problem | null) => void;
  run: <T>(fn: () => Promise<T>, what?: string) => Promise<T | undefined>;
} {
  const [busy, setBusy] = useState(false);
  const [error, setProblem] = useState<Problem | null>(null);
  const busyRef = useRef(false);
  const setError = useCallback((e: string | Problem | null) => {
    setProblem(e === null || typeof e === 'object' ? e : problem(what, e));
  }, []);
  const run = useCallback(async <T,>(fn: () => Promise<T>, whatNow?: string) => {
    if (busyRef.current) return undefined;
    busyRef.current = true;
    setBusy(true);
    setProblem(null);
    try {
      return await fn();
    } catch (e) {
      setProblem(problem(whatNow ?? what, e));
      return undefined;
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, []);
  return { busy, error, setError, run };
}

export function PageHeader(props: { title: string; subtitle?: ComponentChildren; children?: ComponentChildren }) {
  return (
    <div class="page-header">
      <div>
        <h1>{props.title}</h1>
        {props.subtitle && <div class="subtitle">{props.subtitle}</div>}
      </div>
      {props.children && <div class="page-actions">{props.children}</div>}
    </div>
  );
}

const KNOWN_LABELS = new Set(['pre', 'post']);

export function LabelBadge(props: { label: string }) {
  return <span class={`badge ${KNOWN_LABELS.has(props.label) ? props.label : 'neutral'}`} title={props.label}>{props.label}</span>;
}

/** A text cut to one line where its column ends; the whole of it shows on hover. */
export function Clip(props: { text: string }) {
  // The innermost span only serves WebDriver: its visible-text rule takes text lying directly in an
  // overflow-hidden box for hidden, though it is shown (WebKitWebDriver 2.4x); without it the
  // end-to-end tests read every name as empty.
  return <span class="clip" title={props.text}><span class="clip-text"><span>{props.text}</span></span></span>;
}

export function StatusBadge(props: { status: string }) {
  return <span class={`badge ${props.status}`}>{statusLabel(props.status)}</span>;
}

export function OutcomeBadge(props: { outcome: string }) {
  return <span class={`badge ${props.outcome}`}>{outcomeLabel(props.outcome)}</span>;
}

/** A loading state; with `read`, how many of a long list's `what` have arrived so far. */
export function Loading(props: { read?: number; what?: string }) {
  return <div class="muted" role="status">Loading…{props.read ? ` ${props.read} ${props.what ?? 'items'} read so far` : ''}</div>;
}

/** Activates a table row with Enter or Space as well as a click. */
export function rowProps(onOpen: () => void) {
  return {
    class: 'clickable',
    tabIndex: 0,
    onClick: onOpen,
    onKeyDown: (e: KeyboardEvent) => {
      if ((e.key === 'Enter' || e.key === ' ') && e.target === e.currentTarget) {
        e.preventDefault();
        onOpen();
      }
    },
  };
}

/** " · right eye" after the test of a session that has its eye stored. */
export function eyeSuffix(eye: Eye | null | undefined): string {
  return eye ? ` · ${eyeLabel(eye)}` : '';
}

/** One row of a session list: start, patient, test with its protocol, label, status, median RT. */
export function SessionRow(props: { session: SessionItem; patient: ComponentChildren }) {
  const s = props.session;
  return (
    <tr {...rowProps(() => navigate('session', s.id))}>
      <td>{formatDateTime(s.started_at)}</td>
      <td>{typeof props.patient === 'string' ? <Clip text={props.patient} /> : props.patient}</td>
      <td>{testTypeLabel(s.test_type)}{eyeSuffix(s.eye)}<div class="muted"><Clip text={s.protocol_name ?? ''} /></div></td>
      <td><LabelBadge label={s.session_label} /></td>
      <td><StatusBadge status={s.status} /></td>
      <td class="num">{formatMs(s.median_ms)}</td>
    </tr>
  );
}

/** A kept list's failure, with a way to ask again; nothing while the list is fine. */
export function ListProblem(props: { lists: RecordList<unknown>[]; retry: () => void }) {
  const failed = props.lists.find((l) => l.error);
  if (!failed) return null;
  const busy = props.lists.some((l) => l.loading);
  return (
    <div>
      <div class="row">
        <ErrorText error={failed.error} />
        <button type="button" class="btn small" disabled={busy} onClick={props.retry}>Try again</button>
      </div>
      <UnreadableAdvice />
    </div>
  );
}

/**
 * What to do when a list cannot be read: its records are still in the data file, so the page
 * says so instead of showing an empty list, and points to the way out.
 */
export function UnreadableAdvice() {
  return (
    <div class="row">
      <span class="muted">
        Nothing has been deleted. If this began after a restore, the restored file holds records that cannot be read:
        restore another backup, or the safety copy kept from before that restore.
      </span>
      <button type="button" class="btn small" onClick={() => navigate('data')}>Go to Data</button>
    </div>
  );
}

/** A column head that sorts the list by its column; a second press turns the order round. */
export function SortHead<K extends string>(props: { label: string; column: K; sort: { key: K; desc: boolean };
  onSort: (next: { key: K; desc: boolean }) => void; num?: boolean; firstDesc?: boolean }) {
  const on = props.sort.key === props.column;
  return (
    <th class={props.num ? 'num' : undefined} aria-sort={on ? (props.sort.desc ? 'descending' : 'ascending') : undefined}>
      <button type="button" class="th-sort"
        onClick={() => props.onSort({ key: props.column, desc: on ? !props.sort.desc : !!props.firstDesc })}>
        {props.label}<span aria-hidden="true">{on ? (props.sort.desc ? ' ▼' : ' ▲') : ''}</span>
      </button>
    </th>
  );
}
