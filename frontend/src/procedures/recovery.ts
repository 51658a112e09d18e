// Sessions that a crash or a killed program left in progress: with trials in the journal, each
// is stored (as aborted, or as completed when every planned trial was answered) or discarded, as
// the user chooses; with none, discarding is proposed.
import { isTestType, type Session } from '../api/types';
import type { TrialRecord } from './engine';
import type { Invoke } from '../api/bridge';
import { commandsOver } from '../api/commands';
import type { TrialJournal, JournalEntry, JournalledRun } from './journal';
import type { Interruption } from './pause';
import type { Recovered } from './runquality';
import { timingQuality } from './timing';
import { parseJsonObject } from '../format';
import { sessionEye } from './eye';
import { plannedTrials } from './plan';
import { summarizeRun } from './stage';

export interface Interrupted {
  session: Session;
  /** The answered trials the journal holds for it; none for a session left empty. */
  trials: TrialRecord[];
  /** Every trial the session's plan holds was answered. */
  answeredAll: boolean;
  /** The pauses and timing journalled with the trials; absent from older journals. */
  run?: JournalledRun;
  /** When the journal last kept the run. */
  savedAt?: string;
}

/** Whether the trials are every scored trial that the session's own plan holds. */
export function answersEveryPlannedTrial(session: Session, trials: TrialRecord[]): boolean {
  const plans = trials.length ? plannedTrials(session) : null;
  if (!plans) return false;
  const answered = new Set(trials.map((t) => t.trial_index));
  return plans.length === answered.size && plans.every((p) => answered.has(p.index));
}

export function interrupted(session: Session, entry: JournalEntry | undefined): Interrupted {
  const trials = entry?.trials ?? [];
  return {
    session,
    trials,
    answeredAll: answersEveryPlannedTrial(session, trials),
    ...(entry?.run ? { run: entry.run } : {}),
    ...(entry?.saved_at ? { savedAt: entry.saved_at } : {}),
  };
}

/** The pause a run was cut off in, kept as one that stopped it after a time not known. */
function cutOff(p: NonNullable<JournalledRun['paused']>): Interruption {
  return {
    kind: p.kind,
    reason: p.reason,
    at: p.at,
    duration_ms: null,
    trial_index: null,
    practice: false,
    outcome: 'stopped',
    stop_reason: 'The run was cut off during this pause.',
  };
}

/**
 * What a recovered session's summary adds to the scores: the pauses and the timing as the
 * journal kept them (the timing from the trials for an older journal), and how it was recovered.
 */
function recoveredConditions(item: Interrupted, found: Recovered['found'], storedAt = new Date()) {
  const run = item.run;
  const refresh = parseJsonObject(item.session.environment_json)?.refresh_interval_ms;
  const recovered: Recovered = {
    last_kept_at: item.savedAt ?? null,
    found,
    stored_at: storedAt.toISOString(),
    conditions_kept: !!run,
  };
  return {
    ...(run ? { interruptions: [...run.interruptions, ...(run.paused ? [cutOff(run.paused)] : [])] } : {}),
    timing: run?.timing ?? timingQuality(item.trials, typeof refresh === 'number' ? refresh : null),
    recovered,
  };
}

const isMissing = (e: unknown, id: string) => e === `session ${id}`;

/**
 * The journalled sessions still in progress, read one by one; entries of sessions gone or final
 * are dropped. Sessions this page runs itself are left alone.
 */
export async function findJournalled(
  invoke: Invoke,
  journal: TrialJournal,
  running: ReadonlySet<string> = new Set(),
): Promise<Interrupted[]> {
  const entries = await journal.load();
  const found: Interrupted[] = [];
  for (const id of Object.keys(entries)) {
    if (running.has(id)) continue;
    let session: Session | null;
    try {
      session = await commandsOver(invoke).getSessionWithTrials(id);
    } catch (e) {
      // Only a session that is not there lets its entry go; any other failure keeps it.
      if (!isMissing(e, id)) throw e;
      session = null;
    }
    // Completed before its entry could be dropped, or discarded, erased or restored away.
    if (!session || session.status !== 'in_progress') void journal.drop(id);
    else found.push(interrupted(session, entries[id]));
  }
  await journal.settled();
  return byStart(found);
}

/** Sessions in progress that the journal holds nothing for: a run cut off before its first answer. */
export function emptyLeftovers<T extends { id: string; status: string }>(
  sessions: T[],
  journalled: ReadonlySet<string>,
  running: ReadonlySet<string>,
): T[] {
  return sessions.filter((s) => s.status === 'in_progress' && !journalled.has(s.id) && !running.has(s.id));
}

/** A session left over with nothing journalled, from what the session list holds of it. */
export function leftoverOf(s: {
  id: string;
  patient_id: string;
  protocol_id: string | null;
  protocol_name: string | null;
  test_type: string;
  session_label: string;
  started_at: string;
  status: string;
}): Interrupted {
  return {
    session: {
      id: s.id,
      patient_id: s.patient_id,
      protocol_id: s.protocol_id,
      protocol_snapshot_json: JSON.stringify({ name: s.protocol_name }),
      test_type: s.test_type,
      session_label: s.session_label,
      rng_seed: 0,
      started_at: s.started_at,
      completed_at: null,
      status: s.status,
      calibration_json: '{}',
      environment_json: null,
      summary_json: null,
      readiness_json: null,
    },
    trials: [],
    answeredAll: false,
  };
}

export function byStart(items: Interrupted[]): Interrupted[] {
  return items
    .slice()
    .sort((a, b) =>
      a.session.started_at < b.session.started_at ? -1 : a.session.started_at > b.session.started_at ? 1 : 0,
    );
}

/**
 * Stores the answered trials, scored by the session's own test type as the run would have; as
 * completed only when every planned trial is among them.
 */
export async function storeInterrupted(
  invoke: Invoke,
  journal: TrialJournal,
  item: Interrupted,
  status: 'aborted' | 'completed',
  found: Recovered['found'] = 'start-up dialog',
): Promise<Session> {
  if (status === 'completed' && !item.answeredAll) throw new Error('not every planned trial was answered');
  if (!isTestType(item.session.test_type))
    throw new Error(`the session's test type ${item.session.test_type} is not one this program scores`);
  const summary = {
    ...summarizeRun(item.session.test_type, item.trials, sessionEye(item.session) ?? undefined),
    ...recoveredConditions(item, found),
  };
  const done = await commandsOver(invoke).completeSession(
    item.session.id,
    item.trials,
    JSON.stringify(summary),
    status,
  );
  await journal.drop(item.session.id);
  return done;
}

export async function discardInterrupted(
  invoke: Invoke,
  journal: TrialJournal,
  item: Pick<Interrupted, 'session'>,
): Promise<void> {
  await commandsOver(invoke).discardSession(item.session.id);
  await journal.load();
  await journal.drop(item.session.id);
}
