// The trials of a running session, kept in the settings table after each trial, so that a
// crash, a power cut or a killed program loses none of them. complete_session stays the one
// way trials reach their table; the journal only bridges the time until it has run.
import type { Invoke } from '../api/bridge';
import { commandsOver } from '../api/commands';
import { logOver } from '../api/plugins';
import { isOutcome } from '../outcomes';
import type { TrialRecord } from './engine';
import type { Interruption } from './pause';
import type { TimingQuality } from './timing';
import { isPlainObject } from '../objects';

export const JOURNAL_KEY = 'trial_journal';

/** How long after a failed write the journal tries again, in milliseconds. */
export const RETRY_MS = 1000;

/** A pause the run was in when it was last kept: cut off there, it never ended. */
export interface PauseUnderWay {
  kind: string;
  reason: string;
  at: string;
}

/** How the run went so far, kept with its trials; absent in journals written before it was. */
export interface JournalledRun {
  interruptions: Interruption[];
  paused: PauseUnderWay | null;
  timing: TimingQuality | null;
}

export interface JournalEntry {
  test_type: string;
  trials: TrialRecord[];
  saved_at: string;
  run?: JournalledRun;
}

type Entries = Record<string, JournalEntry>;

/** Told of each trial left out of an entry, with the reason. */
type Rejected = (sessionId: string, position: number, why: string) => void;

const isCount = (v: unknown) => typeof v === 'number' && Number.isSafeInteger(v) && v >= 0;
const isNumberOrNull = (v: unknown) => v === null || v === undefined || (typeof v === 'number' && Number.isFinite(v));
const isJsonText = (v: unknown) => {
  if (typeof v !== 'string') return false;
  try {
    JSON.parse(v);
    return true;
  } catch {
    return false;
  }
};

/** Why a journalled value cannot be stored as a trial; null when it can. */
function trialFault(v: unknown): string | null {
  if (!isPlainObject(v)) return 'not an object';
  if (typeof v.session_id !== 'string') return 'no session_id text';
  if (!isCount(v.trial_index)) return 'no trial_index';
  if (typeof v.is_catch !== 'boolean') return 'is_catch is not true or false';
  if (!isJsonText(v.stim_json)) return 'stim_json is not JSON text';
  if (!isNumberOrNull(v.onset_ts_ms)) return 'onset_ts_ms is not a number';
  if (!(v.response_key === null || v.response_key === undefined || typeof v.response_key === 'string'))
    return 'response_key is not text';
  if (!isNumberOrNull(v.rt_ms)) return 'rt_ms is not a number';
  if (!isOutcome(v.outcome)) return 'the outcome is not one a trial can have';
  if (!isCount(v.frame_drops)) return 'frame_drops is not a count';
  if (!(v.extra_json === null || v.extra_json === undefined || isJsonText(v.extra_json)))
    return 'extra_json is not JSON text';
  return null;
}

const isText = (v: unknown): v is string => typeof v === 'string';
const isPause = (v: unknown): v is PauseUnderWay =>
  isPlainObject(v) && isText(v.kind) && isText(v.reason) && isText(v.at);
const isKeptInterruption = (v: unknown): v is Interruption =>
  isPause(v) &&
  isPlainObject(v) &&
  (typeof v.duration_ms === 'number' || v.duration_ms === null) &&
  (v.outcome === 'went_on' || v.outcome === 'stopped');

/** The run conditions of an entry; null when it holds none, as journals written before them. */
function usableRun(v: unknown): JournalledRun | null {
  if (!isPlainObject(v) || !Array.isArray(v.interruptions)) return null;
  return {
    interruptions: v.interruptions.filter(isKeptInterruption),
    paused: isPause(v.paused) ? { kind: v.paused.kind, reason: v.paused.reason, at: v.paused.at } : null,
    timing: isPlainObject(v.timing) ? (v.timing as unknown as TimingQuality) : null,
  };
}

/** The trials of an entry that have a trial's shape, each index once, in the entry's order. */
function usableTrials(sessionId: string, list: unknown[], rejected?: Rejected): TrialRecord[] {
  const out: TrialRecord[] = [];
  const seen = new Set<number>();
  list.forEach((v, i) => {
    const fault = trialFault(v);
    const t = v as TrialRecord;
    if (fault) rejected?.(sessionId, i, fault);
    else if (seen.has(t.trial_index)) rejected?.(sessionId, i, `trial_index ${t.trial_index} comes twice`);
    else {
      seen.add(t.trial_index);
      out.push({
        id: null,
        session_id: sessionId,
        trial_index: t.trial_index,
        is_catch: t.is_catch,
        stim_json: t.stim_json,
        onset_ts_ms: t.onset_ts_ms ?? null,
        response_key: t.response_key ?? null,
        rt_ms: t.rt_ms ?? null,
        outcome: t.outcome,
        frame_drops: t.frame_drops,
        extra_json: t.extra_json ?? null,
      } as TrialRecord);
    }
  });
  return out;
}

/**
 * The journal's entries by session id; what cannot be read as one is left out, and so is each
 * trial that does not have a trial's shape (told to `rejected`). An entry may be left with none.
 */
export function parseJournal(text: string | null, rejected?: Rejected): Entries {
  if (text === null) return {};
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return {};
  }
  const sessions = isPlainObject(v) ? v.sessions : undefined;
  if (!isPlainObject(sessions)) return {};
  const out: Entries = {};
  for (const [id, e] of Object.entries(sessions)) {
    if (!isPlainObject(e) || !Array.isArray(e.trials)) continue;
    const run = usableRun(e.run);
    out[id] = {
      test_type: typeof e.test_type === 'string' ? e.test_type : '',
      trials: usableTrials(id, e.trials, rejected),
      saved_at: typeof e.saved_at === 'string' ? e.saved_at : '',
      ...(run ? { run } : {}),
    };
  }
  return out;
}

interface JournalOptions {
  /** Told how long each write took, in milliseconds. */
  onWrite?: (ms: number) => void;
  retryMs?: number;
}

/**
 * One journal for the whole settings key, and one per page, so that no two writers overwrite
 * each other's entries. Writes go out one at a time; a change made while one is under way is
 * sent once it has ended, with everything changed meanwhile, so the stored journal is never older
 * than the last finished write and never runs ahead of the page. A failed write is tried again
 * after a second, until one succeeds.
 */
export class TrialJournal {
  private entries: Entries | null = null;
  private loading: Promise<void> | null = null;
  private writing: Promise<void> | null = null;
  private dirty = false;
  private failure: unknown = null;
  private retry: ReturnType<typeof setTimeout> | null = null;
  /** Trials of each session in the journal as last stored. */
  private stored: Record<string, number> = {};
  /** Bumped when the data file was replaced: writes of the old file's journal are let go. */
  private generation = 0;
  private readonly listeners = new Set<() => void>();
  private readonly onWrite?: (ms: number) => void;
  private readonly retryMs: number;

  private readonly native: ReturnType<typeof commandsOver>;
  private readonly log: ReturnType<typeof logOver>;

  constructor(invoke: Invoke, options: JournalOptions | ((ms: number) => void) = {}) {
    this.native = commandsOver(invoke);
    this.log = logOver(invoke);
    const o = typeof options === 'function' ? { onWrite: options } : options;
    this.onWrite = o.onWrite;
    this.retryMs = o.retryMs ?? RETRY_MS;
  }

  /** Reads the stored journal once; later calls give the page's own copy. */
  async load(): Promise<Entries> {
    while (this.entries === null) {
      this.loading ??= this.read().finally(() => {
        this.loading = null;
      });
      await this.loading;
    }
    return { ...this.entries };
  }

  private async read(): Promise<void> {
    const generation = this.generation;
    const text = await this.native.getSetting(JOURNAL_KEY);
    if (generation !== this.generation) return;
    this.entries = parseJournal(text, (id, i, why) => {
      this.log('warn', `trial journal: trial ${i} of session ${id} left out: ${why}`);
    });
    this.stored = Object.fromEntries(Object.entries(this.entries).map(([id, e]) => [id, e.trials.length]));
  }

  /** The data file was replaced: the next load reads its journal, and nothing of the old is written. */
  forget(): void {
    this.generation++;
    this.entries = null;
    this.stored = {};
    this.dirty = false;
    this.failure = null;
    this.clearRetry();
    this.changed();
  }

  /** The last write's failure, if the journal could not be stored; cleared by a good write. */
  get lastFailure(): unknown {
    return this.failure;
  }

  /** How many of the session's trials the page holds that the stored journal does not. */
  behind(sessionId: string): number {
    const held = this.entries?.[sessionId]?.trials.length ?? 0;
    return Math.max(0, held - (this.stored[sessionId] ?? 0));
  }

  /** True when the stored journal holds all the page holds. */
  get current(): boolean {
    return !this.dirty && !this.writing && this.failure === null;
  }

  /** Called after each change of what is held or stored; returns the way to stop. */
  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }

  keep(sessionId: string, testType: string, trials: TrialRecord[], run?: JournalledRun): Promise<void> {
    this.mine()[sessionId] = {
      test_type: testType,
      trials: trials.slice(),
      saved_at: new Date().toISOString(),
      ...(run ? { run } : {}),
    };
    return this.schedule();
  }

  drop(sessionId: string): Promise<void> {
    const entries = this.mine();
    if (!(sessionId in entries)) return this.writing ?? Promise.resolve();
    delete entries[sessionId];
    return this.schedule();
  }

  /** Writes the whole journal again, as after the settings were reset. */
  rewrite(): Promise<void> {
    this.mine();
    this.stored = {};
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

  private changed(): void {
    for (const fn of [...this.listeners]) fn();
  }

  private clearRetry(): void {
    if (this.retry !== null) clearTimeout(this.retry);
    this.retry = null;
  }

  private schedule(): Promise<void> {
    this.dirty = true;
    this.clearRetry();
    this.changed();
    if (!this.writing) this.writing = this.drain();
    return this.writing;
  }

  private async drain(): Promise<void> {
    const generation = this.generation;
    try {
      while (this.dirty && generation === this.generation) {
        this.dirty = false;
        const sessions = this.mine();
        const counts = Object.fromEntries(Object.entries(sessions).map(([id, e]) => [id, e.trials.length]));
        // No command deletes one setting, so an empty journal is stored as null.
        const text = Object.keys(sessions).length ? JSON.stringify({ version: 1, sessions }) : 'null';
        const began = performance.now();
        try {
          await this.native.setSetting(JOURNAL_KEY, text);
          if (generation !== this.generation) return;
          this.failure = null;
          this.stored = counts;
        } catch (e) {
          if (generation !== this.generation) return;
          this.failure = e;
        }
        this.onWrite?.(performance.now() - began);
        this.changed();
      }
    } finally {
      if (generation === this.generation) {
        this.writing = null;
        // Tried again soon, not only at the next change: the run may be waiting between trials.
        if (this.failure !== null && !this.dirty)
          this.retry = setTimeout(() => {
            this.retry = null;
            void this.schedule();
          }, this.retryMs);
        this.changed();
      }
    }
  }
}
