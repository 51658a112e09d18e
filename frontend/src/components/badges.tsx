// Badges: a session's label and status, a trial's outcome.
import { outcomeLabel, statusLabel } from '../format';

const KNOWN_LABELS = new Set(['pre', 'post']);

export function LabelBadge(props: { label: string }) {
  return <span class={`badge ${KNOWN_LABELS.has(props.label) ? props.label : 'neutral'}`} title={props.label}>{props.label}</span>;
}

export function StatusBadge(props: { status: string }) {
  return <span class={`badge ${props.status}`}>{statusLabel(props.status)}</span>;
}

export function OutcomeBadge(props: { outcome: string }) {
  return <span class={`badge ${props.outcome}`}>{outcomeLabel(props.outcome)}</span>;
}
