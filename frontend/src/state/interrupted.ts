// What becomes of a session a test left unfinished: stored from its kept trials, or discarded.
// The start-up dialog and the session page offer the same choices with the same words.
import { invoke } from '../api/bridge';
import type { Session } from '../api/types';
import { discardInterrupted, storeInterrupted, type Interrupted } from '../procedures/recovery';
import type { Recovered } from '../procedures/runquality';
import { journal } from './journal';

export const trialCount = (n: number) => `${n} answered ${n === 1 ? 'trial' : 'trials'}`;

/** What discarding removes, said before it is done. */
export function discardWarning(n: number): string {
  return n === 0
    ? 'No answered trial of this session was kept, so discarding removes only the session.'
    : `Discarding deletes the session and the ${trialCount(n)} kept for it, for good.`;
}

export type Choice = 'discard' | 'aborted' | 'completed';

/** Runs the chosen action on an interrupted session; the session view and the dialog share it. */
export async function decide(
  item: Interrupted,
  what: Choice,
  found: Recovered['found'] = 'start-up dialog',
): Promise<Session | null> {
  if (what === 'discard') {
    await discardInterrupted(invoke, journal, item);
    return null;
  }
  return storeInterrupted(invoke, journal, item, what, found);
}
