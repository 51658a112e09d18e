// Pieces of the page's tables: cut texts, rows that open, sortable column heads, a session's row.
import type { ComponentChildren } from 'preact';
import { formatDateTime, formatMs, testTypeLabel } from '../format';
import type { SessionItem } from '../state/records';
import { navigate } from '../state/route';
import { eyeLabel, type Eye } from '../procedures/eye';
import { LabelBadge, RunMarks, StatusBadge } from './badges';

/** A text cut to one line where its column ends; the whole of it shows on hover. */
export function Clip(props: { text: string }) {
  // The innermost span only serves WebDriver: its visible-text rule takes text lying directly in an
  // overflow-hidden box for hidden, though it is shown (WebKitWebDriver 2.4x); without it the
  // end-to-end tests read every name as empty.
  return (
    <span class="clip" title={props.text}>
      <span class="clip-text">
        <span>{props.text}</span>
      </span>
    </span>
  );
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
      <td class="when">{formatDateTime(s.started_at)}</td>
      <td>{typeof props.patient === 'string' ? <Clip text={props.patient} /> : props.patient}</td>
      <td>
        {testTypeLabel(s.test_type)}
        {eyeSuffix(s.eye)}
        <div class="muted">
          <Clip text={s.protocol_name ?? ''} />
        </div>
      </td>
      <td>
        <LabelBadge label={s.session_label} />
      </td>
      <td>
        <StatusBadge status={s.status} />
        <RunMarks marks={s.marks} />
      </td>
      <td class="num">{formatMs(s.median_ms)}</td>
    </tr>
  );
}

/** A column head that sorts the list by its column; a second press turns the order round. */
export function SortHead<K extends string>(props: {
  label: string;
  column: K;
  sort: { key: K; desc: boolean };
  onSort: (next: { key: K; desc: boolean }) => void;
  num?: boolean;
  firstDesc?: boolean;
}) {
  const on = props.sort.key === props.column;
  return (
    <th
      class={props.num ? 'num' : undefined}
      aria-sort={on ? (props.sort.desc ? 'descending' : 'ascending') : undefined}
    >
      <button
        type="button"
        class="th-sort"
        onClick={() => props.onSort({ key: props.column, desc: on ? !props.sort.desc : !!props.firstDesc })}
      >
        {props.label}
        <span aria-hidden="true">{on ? (props.sort.desc ? ' ▼' : ' ▲') : ''}</span>
      </button>
    </th>
  );
}
