import { describe, expect, it } from 'vitest';
import { applyProgress, type UpdateState } from '../../src/state/update';

describe('update progress', () => {
  const info = { version: '0.2.0' };
  it('adds up chunks and ends full', () => {
    let s: UpdateState = { status: 'downloading', info, received: 0, total: null };
    s = applyProgress(s, { event: 'Started', data: { contentLength: 1000 } });
    s = applyProgress(s, { event: 'Progress', data: { chunkLength: 300 } });
    s = applyProgress(s, { event: 'Progress', data: { chunkLength: 200 } });
    expect(s).toMatchObject({ received: 500, total: 1000 });
    expect(applyProgress(s, { event: 'Finished' })).toMatchObject({ received: 1000 });
    expect(applyProgress({ status: 'idle' }, { event: 'Finished' })).toEqual({ status: 'idle' });
  });
});
