// The trials of a running session, kept in the settings table after each trial, so that a
// crash, a power cut or a killed program loses none of them. complete_session stays the one
// way trials reach their table; the journal only bridges the time until it has run.
import type { TrialRecord } from './engine';

export type Invoke = <T>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export const JOURNAL_KEY = 'trial_journal';

export interface JournalEntry {
  test_type: string;
  trials: TrialRecord[];
  saved_at: string;
}

type Entries = Record<string, JournalEntry>;

function isEntry(v: unknown): v is JournalEntry {
  if (!v || typeof v !== 'object') return false;
  const e = v as Record<string, unknown>;
  return typeof e.test_type === 'string' && Array.isArray(e.trials);
}

/** The journal's entries by session id; what cannot be read as one is left out. */
export function parseJournal(text: string | null): Entries {
  if (text === null) return {};
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return {};
  }
  const sessions = v && typeof v === 'object' ? (v as { sessions?: unknown }).sessions : undefined;
  if (!sessions || typeof sessions !== 'object') return {};
  const out: Entries = {};
  for (const [id, e] of Object.entries(sessions as Record<string, unknown>)) if (isEntry(e)) out[id] = e;
  return out;
}

/**
 * One journal for the whole settings key. Writes go out one at a time; a change made while one
 * is under way is sent once it has ended, with everything changed meanwhile, so the stored
 * journal is never older than the last finished write and never runs ahead of the page.
 */
export class TrialJournal {
  private entries: Entries | null = null;
  private writing: Promise<void> | null = null;
  private dirty = false;
  private failure: unknown = null;

  constructor(
    private readonly invoke: Invoke,
    /** Told how long each write took, in milliseconds. */
    private readonly onWrite?: (ms: number) => void,
  ) {}

  async load(): Promise<Entries> {
    if (this.entries === null) this.entries = parseJournal(await this.invoke<string | null>('get_setting', { key: JOURNAL_KEY }));
    return { ...this.entries };
  }

  /** The last write's failure, if the journal could not be stored; cleared by a good write. */
  get lastFailure(): unknown {
    return this.failure;
  }

  keep(sessionId: string, testType: string, trials: TrialRecord[]): Promise<void> {
    this.mine()[sessionId] = { test_type: testType, trials: trials.slice(), saved_at: new Date().toISOString() };
    return this.schedule();
  }

  drop(sessionId: string): Promise<void> {
    const entries = this.mine();
    if (!(sessionId in entries)) return this.writing ?? Promise.resolve();
    delete entries[sessionId];
    return this.schedule();
  }

  /** Resolves once everything changed so far is stored, or its write has failed. */
  async settled(): Promise<void> {
    while (this.writing) await this.writing;
  }

  private mine(): Entries {
    if (this.entries === null) throw new Error('the trial journal was not loaded');
    return this.entries;
  }

  private schedule(): Promise<void> {
    this.dirty = true;
    if (!this.writing) this.writing = this.drain();
    return this.writing;
  }

  private async drain(): Promise<void> {
    try {
      while (this.dirty) {
        this.dirty = false;
        const sessions = this.mine();
        // No command deletes one setting, so an empty journal is stored as null.
        const text = Object.keys(sessions).length ? JSON.stringify({ version: 1, sessions }) : 'null';
        const began = performance.now();
        try {
          await this.invoke('set_setting', { key: JOURNAL_KEY, valueJson: text });
          this.failure = null;
        } catch (e) {
          // The next trial's write tries again; complete_session does not depend on it.
          this.failure = e;
        }
        this.onWrite?.(performance.now() - began);
      }
    } finally {
      this.writing = null;
    }
  }
}
