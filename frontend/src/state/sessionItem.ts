// The slim form the session lists keep of a session. Pure, so the page and the worker that reads
// the whole list make it the same way.
import type { Session } from '../api/types';
import { medianOfSummary, parseJsonObject, snapshotName, statusLabel, testTypeLabel, trialsOfSummary } from '../format';
import { fold } from '../search';
import { sessionEye, type Eye } from '../procedures/eye';
import { runMarks, type RunMark } from '../procedures/runquality';

/** What the session lists show of one session. */
export interface SessionItem {
  id: string;
  patient_id: string;
  protocol_id: string | null;
  test_type: string;
  session_label: string;
  started_at: string;
  completed_at: string | null;
  status: string;
  /** The protocol's name in the session's snapshot. */
  protocol_name: string | null;
  median_ms: number | null;
  /** The trials its stored summary counts (0 where it says nothing): what an export's size is judged by. */
  trials: number;
  /** The eye tested, for the tests that store one. */
  eye?: Eye | null;
  /** What disturbed or put in doubt the run; empty for one that went as planned. */
  marks?: RunMark[];
  /** What search finds the session by, besides its patient: protocol, test type, label, status; folded. */
  search: string;
}

export function sessionSearchText(
  s: Pick<SessionItem, 'protocol_name' | 'test_type' | 'session_label' | 'status'>,
): string {
  return fold(`${s.protocol_name ?? ''}\n${testTypeLabel(s.test_type)}\n${s.session_label}\n${statusLabel(s.status)}`);
}

export function sessionItem(s: Session): SessionItem {
  const summary = parseJsonObject(s.summary_json);
  const item = {
    id: s.id,
    patient_id: s.patient_id,
    protocol_id: s.protocol_id,
    test_type: s.test_type,
    session_label: s.session_label,
    started_at: s.started_at,
    completed_at: s.completed_at,
    status: s.status,
    protocol_name: snapshotName(s),
    median_ms: medianOfSummary(summary),
    trials: trialsOfSummary(summary),
    eye: sessionEye(s),
    marks: runMarks(summary),
    search: '',
  };
  item.search = sessionSearchText(item);
  return item;
}
