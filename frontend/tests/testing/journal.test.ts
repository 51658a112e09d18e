import { describe, expect, it } from 'vitest';
import type { TrialRecord } from '../../src/testing/engine';
import { JOURNAL_KEY, TrialJournal, parseJournal } from '../../src/testing/journal';
import { findInterrupted, storeAsAborted } from '../../src/testing/recovery';

function trial(session: string, index: number): TrialRecord {
  return {
    id: null, session_id: session, trial_index: index, is_catch: false, stim_json: '{"x_deg":0,"y_deg":0}',
    onset_ts_ms: 1000 + index, response_key: ' ', rt_ms: 250 + index, outcome: 'hit', frame_drops: 0, extra_json: '{}',
  };
}

/** A bridge whose settings live in a map; each call can be held until released. */
function fakeBridge(initial: string | null = null, sessions: { id: string; status: string; started_at?: string }[] = []) {
  const settings = new Map<string, string>();
  if (initial !== null) settings.set(JOURNAL_KEY, initial);
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const held: (() => void)[] = [];
  let hold = false;
  let failNext: string | null = null;
  const invoke = async <T,>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
    calls.push({ cmd, args });
    if (hold) await new Promise<void>((r) => held.push(r));
    if (failNext && cmd === failNext) {
      failNext = null;
      throw 'database error: disk I/O error';
    }
    switch (cmd) {
      case 'get_setting': return (settings.get(args.key as string) ?? null) as T;
      case 'set_setting': settings.set(args.key as string, args.valueJson as string); return null as T;
      case 'list_all_sessions': return sessions.map((s) => ({ started_at: '', ...s })) as T;
      case 'complete_session': return { id: args.sessionId, status: args.status } as T;
      default: return null as T;
    }
  };
  return {
    invoke,
    calls,
    stored: () => settings.get(JOURNAL_KEY) ?? null,
    writes: () => calls.filter((c) => c.cmd === 'set_setting').map((c) => c.args.valueJson as string),
    holdCalls: (on: boolean) => { hold = on; },
    release: () => held.splice(0).forEach((r) => r()),
    failNext: (cmd: string) => { failNext = cmd; },
  };
}

describe('trial journal', () => {
  it('sends one write at a time and then the latest state, never an older one after a newer', async () => {
    const b = fakeBridge();
    const j = new TrialJournal(b.invoke);
    await j.load();
    b.holdCalls(true);
    void j.keep('s1', 'central_rt', [trial('s1', 0)]);
    void j.keep('s1', 'central_rt', [trial('s1', 0), trial('s1', 1)]);
    void j.keep('s1', 'central_rt', [trial('s1', 0), trial('s1', 1), trial('s1', 2)]);
    expect(b.writes()).toHaveLength(1);
    b.holdCalls(false);
    b.release();
    await j.settled();
    const writes = b.writes().map((w) => parseJournal(w).s1.trials.length);
    expect(writes).toEqual([1, 3]);
    expect(parseJournal(b.stored()).s1.trials.map((t) => t.trial_index)).toEqual([0, 1, 2]);
  });

  it('keeps the entries of other sessions and stores an emptied journal as null', async () => {
    const other = JSON.stringify({ version: 1, sessions: { old: { test_type: 'choice_rt', trials: [trial('old', 0)], saved_at: '' } } });
    const b = fakeBridge(other);
    const j = new TrialJournal(b.invoke);
    await j.load();
    await j.keep('s1', 'central_rt', [trial('s1', 0)]);
    expect(Object.keys(parseJournal(b.stored())).sort()).toEqual(['old', 's1']);
    await j.drop('s1');
    expect(Object.keys(parseJournal(b.stored()))).toEqual(['old']);
    await j.drop('old');
    expect(b.stored()).toBe('null');
    const count = b.writes().length;
    await j.drop('never-there');
    expect(b.writes()).toHaveLength(count);
  });

  it('a failed write is reported and the next change stores everything', async () => {
    const b = fakeBridge();
    const j = new TrialJournal(b.invoke);
    await j.load();
    b.failNext('set_setting');
    await j.keep('s1', 'central_rt', [trial('s1', 0)]);
    expect(j.lastFailure).toBe('database error: disk I/O error');
    expect(b.stored()).toBeNull();
    await j.keep('s1', 'central_rt', [trial('s1', 0), trial('s1', 1)]);
    expect(j.lastFailure).toBeNull();
    expect(parseJournal(b.stored()).s1.trials).toHaveLength(2);
  });

  it.each([
    ['not JSON', '{"version":1,'],
    ['null', 'null'],
    ['no sessions', '{"version":1}'],
    ['sessions not an object', '{"sessions":3}'],
  ])('reads %s as an empty journal', (_, text) => {
    expect(parseJournal(text)).toEqual({});
  });

  it('leaves out entries it cannot use and keeps the rest', () => {
    const text = JSON.stringify({ sessions: { a: { test_type: 'central_rt', trials: [] }, b: { trials: [] }, c: 'x' } });
    expect(Object.keys(parseJournal(text))).toEqual(['a']);
  });
});

describe('recovery at start', () => {
  const journalOf = (...ids: string[]) => JSON.stringify({
    version: 1,
    sessions: Object.fromEntries(ids.map((id) => [id, { test_type: 'central_rt', trials: [trial(id, 0), trial(id, 1)], saved_at: '' }])),
  });

  it('offers only sessions still in progress, and drops the entries of sessions gone or final', async () => {
    const b = fakeBridge(journalOf('running', 'done', 'gone'), [
      { id: 'running', status: 'in_progress' },
      { id: 'done', status: 'completed' },
    ]);
    const j = new TrialJournal(b.invoke);
    const found = await findInterrupted(b.invoke, j);
    expect(found.map((f) => [f.session.id, f.entry.trials.length])).toEqual([['running', 2]]);
    expect(Object.keys(parseJournal(b.stored()))).toEqual(['running']);
  });

  it('stores the journalled trials as an aborted session, and keeps them when that fails', async () => {
    const b = fakeBridge(journalOf('running'), [{ id: 'running', status: 'in_progress' }]);
    const j = new TrialJournal(b.invoke);
    const [item] = await findInterrupted(b.invoke, j);
    b.failNext('complete_session');
    await expect(storeAsAborted(b.invoke, j, item)).rejects.toBe('database error: disk I/O error');
    expect(Object.keys(parseJournal(b.stored()))).toEqual(['running']);

    await storeAsAborted(b.invoke, j, item);
    const complete = b.calls.filter((c) => c.cmd === 'complete_session').at(-1)!.args;
    expect(complete.status).toBe('aborted');
    expect((complete.trials as TrialRecord[]).map((t) => t.trial_index)).toEqual([0, 1]);
    expect(JSON.parse(complete.summaryJson as string).counts.hit).toBe(2);
    expect(b.stored()).toBe('null');
  });
});
