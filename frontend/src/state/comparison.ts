// Which earlier session a result is compared with. The data file pairs sessions on patient, test
// type and label; a comparison also needs the same eye, the same protocol and the same
// parameters, or a change of procedure would read as a change of the patient.
import type { Session } from '../api/types';
import { formatDateTime, parseJsonObject, snapshotName } from '../format';
import { eyeLabel, needsEye, sessionEye } from '../procedures/eye';
import { isTestType } from '../api/types';
import { withDefaults } from '../protocols/schema';
import { RUN_MARK_TEXT, runMarks } from '../procedures/runquality';

/** One text per protocol and parameters, equal exactly when both are; null when unreadable. */
export function procedureKey(s: Pick<Session, 'protocol_id' | 'protocol_snapshot_json' | 'test_type'>): string | null {
  const snap = parseJsonObject(s.protocol_snapshot_json);
  if (!snap) return null;
  const id =
    s.protocol_id ??
    (typeof snap.id === 'string' ? snap.id : null) ??
    (typeof snap.name === 'string' ? `name:${snap.name}` : null);
  let params: unknown = snap.params;
  if ((typeof params !== 'object' || params === null) && typeof snap.params_json === 'string') {
    try {
      params = JSON.parse(snap.params_json);
    } catch {
      params = undefined;
    }
  }
  if (id === null || typeof params !== 'object' || params === null || Array.isArray(params)) return null;
  // Older snapshots may leave defaults out; the run read them in.
  const full = isTestType(s.test_type) ? withDefaults(s.test_type, params) : params;
  return JSON.stringify([id, canonical(full)]);
}

function canonical(v: unknown): unknown {
  if (Array.isArray(v)) return v.map(canonical);
  if (v && typeof v === 'object') {
    return Object.fromEntries(
      Object.keys(v)
        .sort()
        .map((k) => [k, canonical((v as Record<string, unknown>)[k])]),
    );
  }
  return v;
}

/** Whether `other` may be compared with `s`: same patient, test, label, eye, protocol and parameters. */
export function isLike(s: Session, other: Session, label = s.session_label): boolean {
  const key = procedureKey(s);
  return (
    other.id !== s.id &&
    other.status === 'completed' &&
    other.patient_id === s.patient_id &&
    other.test_type === s.test_type &&
    other.session_label === label &&
    sessionEye(other) === sessionEye(s) &&
    key !== null &&
    procedureKey(other) === key
  );
}

/** Why `other` is not like `s`, in words that follow "it"; null when it is like. */
export function unlikeReason(s: Session, other: Session): string | null {
  if (isLike(s, other, other.session_label)) return null;
  if (sessionEye(other) !== sessionEye(s)) return 'tested another eye';
  const key = procedureKey(s);
  const theirs = procedureKey(other);
  if (key === null || theirs === null) return 'has no readable copy of its protocol to tell';
  const ids = [key, theirs].map((k) => JSON.stringify((JSON.parse(k) as unknown[])[0]));
  return ids[0] === ids[1] ? 'ran the same protocol with other parameters' : 'ran another protocol';
}

/** Why `other` is compared with `s`, in words that follow "it"; null when it is not like. */
export function likeReason(s: Session, other: Session): string | null {
  if (!isLike(s, other, other.session_label)) return null;
  const same = 'ran the same protocol with the same parameters';
  return needsEye(s.test_type) ? `${same}, with the ${eyeLabel(sessionEye(s))}` : same;
}

/** What a reader is told of an earlier session that is not compared, and why. */
export function passedOverText(s: Session, other: Session): string {
  const name = snapshotName(other);
  return (
    `The “${other.session_label}” session of ${formatDateTime(other.started_at)}${name ? ` (“${name}”)` : ''} ` +
    `${unlikeReason(s, other) ?? 'differs'}, so it is not compared.`
  );
}

/**
 * What a reader is told when the session compared with was disturbed, timed badly or recovered,
 * with the latest like session that nothing disturbed; null when nothing marks it.
 */
export function thenMarkedText(then: Session, undisturbed: Session | null | undefined): string | null {
  const marks = runMarks(parseJsonObject(then.summary_json));
  if (!marks.length) return null;
  return (
    `The session compared with (${formatDateTime(then.started_at)}) was ${marks.map((m) => RUN_MARK_TEXT[m].label).join(', ')}: ` +
    'read its figures with care. ' +
    (undisturbed
      ? `A like session that nothing disturbed is that of ${formatDateTime(undisturbed.started_at)}.`
      : 'No earlier like session went undisturbed.')
  );
}

interface ComparisonChoice {
  session: Session | null;
  /** The data file's answer, when it was not like and so was passed over. */
  passedOver: Session | null;
  /** When `session` was disturbed, timed badly or recovered: the latest like one that was not. */
  undisturbed?: Session | null;
}

const marked = (s: Session) => runMarks(parseJsonObject(s.summary_json)).length > 0;
const newestFirst = (a: Session, b: Session) =>
  a.started_at < b.started_at ? 1 : a.started_at > b.started_at ? -1 : 0;

/**
 * The latest earlier like session with `label`: the data file's answer when it is like,
 * otherwise the latest like one among the patient's sessions, or none.
 */
export async function likeComparison(
  s: Session,
  label: string,
  find: (q: {
    patientId: string;
    testType: string;
    label: string;
    excludeSession: string;
    before: string;
  }) => Promise<Session | null>,
  listForPatient: (patientId: string) => Promise<Session[]>,
): Promise<ComparisonChoice> {
  const found = await find({
    patientId: s.patient_id,
    testType: s.test_type,
    label,
    excludeSession: s.id,
    before: s.started_at,
  });
  const foundLike = !found || isLike(s, found, label);
  if (foundLike && !(found && marked(found))) return { session: found, passedOver: null };
  const like = (await listForPatient(s.patient_id))
    .filter((o) => o.started_at < s.started_at && isLike(s, o, label))
    .sort(newestFirst);
  const chosen = foundLike ? found : (like[0] ?? null);
  const undisturbed = chosen && marked(chosen) ? (like.find((o) => !marked(o)) ?? null) : undefined;
  return {
    session: chosen,
    passedOver: foundLike ? null : found,
    ...(undisturbed !== undefined ? { undisturbed } : {}),
  };
}
