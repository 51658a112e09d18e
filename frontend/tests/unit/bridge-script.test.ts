import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

// The script the program injects before the page runs, run here against a stand-in channel.
const source = readFileSync(new URL('../../../src/config/init_script.js', import.meta.url), 'utf8');

interface Bridge {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  invokeRaw(cmd: string, args?: unknown): Promise<{ value?: unknown; url?: string }>;
}

function load(reply: string, fetched: (url: string) => Promise<unknown>, key?: string) {
  const posted: string[] = [];
  const fetches: string[] = [];
  const window: Record<string, unknown> = {
    webkit: {
      messageHandlers: {
        tessellane: {
          postMessage: async (m: string) => {
            posted.push(m);
            return reply;
          },
        },
      },
    },
  };
  if (key !== undefined) window.__TESSELLANE_KEY__ = key;
  const fetch = (url: string) => {
    fetches.push(url);
    return fetched(url);
  };
  new Function('window', 'fetch', source)(window, fetch);
  return { bridge: window.__TESSELLANE__ as Bridge, posted, fetches, window };
}

const kept = '{"ok":true,"body":"ipc://localhost/ab"}';
const served = (value: unknown) => async () => ({ ok: true, status: 200, json: async () => value });
const never = async () => {
  throw new Error('no fetch expected');
};

describe('the injected bridge', () => {
  it.each<[string, string, unknown, { value?: unknown; url?: string }]>([
    ['a value in the message', '{"ok":true,"value":{"n":1}}', { n: 1 }, { value: { n: 1 } }],
    ['a null value', '{"ok":true,"value":null}', null, { value: null }],
    ['a kept reply', kept, [1, 'ü'], { url: 'ipc://localhost/ab' }],
  ])('%s: invoke gives the value, invokeRaw what carries it', async (_, reply, value, raw) => {
    const first = load(reply, served(value));
    expect(await first.bridge.invoke('c', { a: 1 })).toEqual(value);
    expect(first.posted).toEqual(['{"cmd":"c","args":{"a":1}}']);
    const second = load(reply, never);
    expect(await second.bridge.invokeRaw('c')).toEqual(raw);
    expect(second.posted).toEqual(['{"cmd":"c","args":{}}']);
    expect(second.fetches).toEqual([]);
  });

  it('every message carries the key the program gave the page, which the page then no longer shows', async () => {
    const { bridge, posted, window } = load('{"ok":true,"value":1}', never, 'k1');
    expect('__TESSELLANE_KEY__' in window).toBe(false);
    await bridge.invoke('c', { a: 1 });
    await bridge.invokeRaw('d');
    expect(posted).toEqual(['{"cmd":"c","args":{"a":1},"key":"k1"}', '{"cmd":"d","args":{},"key":"k1"}']);
  });

  it('refusals reject both calls with their text and fetch nothing', async () => {
    const { bridge, fetches } = load('{"ok":false,"error":"patient needs a name"}', never);
    await expect(bridge.invoke('c')).rejects.toBe('patient needs a name');
    await expect(bridge.invokeRaw('c')).rejects.toBe('patient needs a name');
    expect(fetches).toEqual([]);
  });

  it.each<[string, () => Promise<unknown>, string]>([
    [
      'the fetch fails',
      async () => {
        throw new TypeError('Load failed');
      },
      'the reply could not be read: Load failed',
    ],
    [
      'the address is refused',
      async () => ({ ok: false, status: 404, json: never }),
      'the reply could not be read: status 404',
    ],
    [
      'the body is not JSON',
      async () => ({
        ok: true,
        status: 200,
        json: async () => {
          throw new SyntaxError('bad');
        },
      }),
      'the reply could not be read: bad',
    ],
  ])('a kept reply that cannot be read rejects invoke clearly: %s', async (_, fetched, text) => {
    const { bridge, fetches } = load(kept, fetched);
    await expect(bridge.invoke('c')).rejects.toBe(text);
    expect(fetches).toEqual(['ipc://localhost/ab']);
  });
});
