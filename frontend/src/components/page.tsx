// What every page has: its header, a loading state, and what a list that cannot be read says.
import type { ComponentChildren } from 'preact';
import { ErrorText } from './controls';
import type { Problem } from '../messages';
import type { RecordList } from '../state/records';
import { back, navigate, type ViewName } from '../state/route';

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

/** A loading state; with `read`, how many of a long list's `what` have arrived so far. */
export function Loading(props: { read?: number; what?: string }) {
  return (
    <div class="muted" role="status">
      Loading…{props.read ? ` ${props.read} ${props.what ?? 'items'} read so far` : ''}
    </div>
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
        <button type="button" class="btn small" disabled={busy} onClick={props.retry}>
          Try again
        </button>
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
      <button type="button" class="btn small" onClick={() => navigate('data')}>
        Go to Data
      </button>
    </div>
  );
}

/** A record page whose record could not be read: its title, the way back and what went wrong. */
export function LoadFailed(props: { title: string; backTo: ViewName; error: Problem }) {
  return (
    <div>
      <PageHeader title={props.title}>
        <button type="button" class="btn" onClick={() => back(props.backTo)}>
          Back
        </button>
      </PageHeader>
      <ErrorText error={props.error} />
    </div>
  );
}
