// Badges: a session's label and status, a trial's outcome.
import { outcomeLabel, statusLabel } from '../format';
import { RUN_MARK_TEXT, type RunMark } from '../procedures/runquality';

const KNOWN_LABELS = new Set(['pre', 'post']);

export function LabelBadge(props: { label: string }) {
  return (
    <span class={`badge ${KNOWN_LABELS.has(props.label) ? props.label : 'neutral'}`} title={props.label}>
      {props.label}
    </span>
  );
}

export function StatusBadge(props: { status: string }) {
  return <span class={`badge ${props.status}`}>{statusLabel(props.status)}</span>;
}

/** The marks of a run that was disturbed, timed badly or recovered; nothing for one that went as planned. */
export function RunMarks(props: { marks: readonly RunMark[] | undefined }) {
  if (!props.marks?.length) return null;
  return (
    <>
      {props.marks.map((m) => (
        <>
          {' '}
          <span class="badge run-mark" data-mark={m} title={RUN_MARK_TEXT[m].title}>
            {RUN_MARK_TEXT[m].label}
          </span>
        </>
      ))}
    </>
  );
}

export function OutcomeBadge(props: { outcome: string }) {
  return <span class={`badge ${props.outcome}`}>{outcomeLabel(props.outcome)}</span>;
}
