// The page's one trial journal: the runs, the recovery, the session view and the settings reset
// all go through it, so that no two copies of it overwrite each other.
import { invoke } from '../api/bridge';
import { TrialJournal } from '../procedures/journal';

export const journal = new TrialJournal(invoke, {
  onWrite: (ms) => window.dispatchEvent(new CustomEvent('tessellane:journal', { detail: { ms } })),
});
