// At start: sessions that a crash or a killed program left in progress with trials in the
// journal. Each is stored as aborted with those trials, or discarded, as the user chooses.
import type { Session } from '../api/types';
import type { TrialJournal, JournalEntry, Invoke } from './journal';
import { sessionEye } from './eye';
import { summarizeRun } from './stage';
import type { TestType } from './params';

export interface Interrupted {
  session: Session;
  entry: JournalEntry;
}

/** The journalled sessions still in progress; entries of sessions gone or final are dropped. */
export async function findInterrupted(invoke: Invoke, journal: TrialJournal): Promise<Interrupted[]> {
  const entries = await journal.load();
  const ids = Object.keys(entries);
  if (ids.length === 0) return [];
  const sessions = new Map((await invoke<Session[]>('list_all_sessions')).map((s) => [s.id, s]));
  const found: Interrupted[] = [];
  for (const id of ids) {
    const session = sessions.get(id);
    // Completed before its entry could be dropped, or discarded, erased or restored away.
    if (!session || session.status !== 'in_progress') void journal.drop(id);
    else found.push({ session, entry: entries[id] });
  }
  await journal.settled();
  return found.sort((a, b) => (a.session.started_at < b.session.started_at ? -1 : 1));
}

export async function storeAsAborted(invoke: Invoke, journal: TrialJournal, item: Interrupted): Promise<Session> {
  const type = item.entry.test_type as TestType;
  const summary = summarizeRun(type, item.entry.trials, sessionEye(item.session) ?? undefined);
  const done = await invoke<Session>('complete_session', {
    sessionId: item.session.id,
    trials: item.entry.trials,
    summaryJson: JSON.stringify(summary),
    status: 'aborted',
  });
  await journal.drop(item.session.id);
  return done;
}

export async function discardInterrupted(invoke: Invoke, journal: TrialJournal, item: Interrupted): Promise<void> {
  await invoke('discard_session', { sessionId: item.session.id });
  await journal.drop(item.session.id);
}
