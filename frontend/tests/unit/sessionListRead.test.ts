import { describe, expect, it } from 'vitest';
import type { Session } from '../../src/api/types';
import { JsonArraySplitter, MalformedList } from '../../src/state/jsonArraySplit';
import { sessionItem, type SessionItem } from '../../src/state/sessionItem';
import { readSlabs, slabItems, slabSessions } from '../../src/state/sessionListRead';

/** Both halves on one thread, as the worker and the page share them: the items a slab at a time, in list order. */
function readSessionItems(
  body: ReadableStream<Uint8Array>,
  take: (items: SessionItem[]) => void,
  slab?: number,
): Promise<number> {
  let first = 0;
  return readSlabs(
    body,
    (bytes, count) => {
      take(slabItems(bytes, count, first));
      first += count;
      return undefined;
    },
    slab,
  );
}

const utf8 = (s: string) => new TextEncoder().encode(s);
const text = (b: Uint8Array) => new TextDecoder('utf-8', { fatal: true }).decode(b);

/** The bytes cut at the given offsets. */
const cut = (bytes: Uint8Array, at: number[]) =>
  [0, ...at, bytes.length].slice(1).map((end, i, ends) => bytes.slice(i ? ends[i - 1] : 0, end));

function split(chunks: Uint8Array[]): string[] {
  const s = new JsonArraySplitter();
  const out: string[] = [];
  for (const c of chunks) s.push(c, (e) => out.push(text(e)));
  s.end();
  return out;
}

/** Every way of cutting the bytes in two, and into single bytes. */
function cuttings(bytes: Uint8Array): Uint8Array[][] {
  const all = [
    cut(
      bytes,
      Array.from({ length: bytes.length - 1 }, (_, i) => i + 1),
    ),
  ];
  for (let k = 0; k <= bytes.length; k++) all.push(cut(bytes, [k]));
  return all;
}

const streamOf = (chunks: Uint8Array[]) =>
  new ReadableStream<Uint8Array>({
    start(c) {
      for (const x of chunks) c.enqueue(x);
      c.close();
    },
  });

describe('cutting a JSON array into its elements', () => {
  const values: unknown[] = [
    { a: 'x"y' },
    { b: '\\' },
    { c: '\\"' },
    { d: '\\\\"}' },
    'str]"',
    [1, [2, {}]],
    { n: { m: [{}, []] } },
    12.5,
    -3e2,
    true,
    false,
    null,
    'Zoé 😀 日本 ß',
    { s: '}]{[,' },
    {},
    [],
    '',
  ];
  it.each([
    ['the empty array', '[]', []],
    ['the empty array with white space', ' \n[ \t]\r\n', []],
    ['one of each kind, compact', JSON.stringify(values), values],
    ['one of each kind, indented', JSON.stringify(values, null, 2), values],
    [
      'escapes at every position',
      JSON.stringify(['\\', '"', '\\"', '\\\\', '"\\"', 'a\\', '\\\\\\"']),
      ['\\', '"', '\\"', '\\\\', '"\\"', 'a\\', '\\\\\\"'],
    ],
    ['multi-byte text only', '["€","😀😀","日本語"]', ['€', '😀😀', '日本語']],
  ])('%s, cut anywhere', (_name, json, expected) => {
    for (const chunks of cuttings(utf8(json))) expect(split(chunks).map((e) => JSON.parse(e))).toEqual(expected);
  });

  it('hands over each element as its own bytes', () => {
    expect(split(cut(utf8('[ {"a":"]"} ,2, "x" ]'), [5, 12]))).toEqual(['{"a":"]"}', '2', '"x"']);
  });

  it.each([
    ['nothing', ''],
    ['white space only', '  '],
    ['an object', '{"a":1}'],
    ['a trailing comma', '[1,]'],
    ['a leading comma', '[,1]'],
    ['two elements without a comma', '[1 2]'],
    ['two objects without a comma', '[{}{}]'],
    ['a stray closing brace', '[}]'],
    ['an unclosed object', '[{"a":1}'],
    ['an unclosed number', '[1'],
    ['an unclosed string', '["abc'],
    ['a closing quote that is escaped', '[{"a":"\\"}]'],
    ['text after the end', '[] x'],
    ['a second closing bracket', '[]]'],
  ])('refuses %s, however it is cut', (_name, json) => {
    for (const chunks of cuttings(utf8(json))) expect(() => split(chunks)).toThrow(MalformedList);
  });
});

// Sessions whose texts hold what can trip a reader: escapes, quotes, brackets, controls, multi-byte text.
function generated(n: number): Session[] {
  let seed = 7;
  const rand = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  const pick = <T>(xs: T[]) => xs[Math.floor(rand() * xs.length)];
  const bits = ['a', 'Zoé', '"', '\\', '\\"', '}', ']', '{[', ',', '\n', '\u0001', '😀', '日本', ' ', '€'];
  const words = () => Array.from({ length: Math.floor(rand() * 6) }, () => pick(bits)).join('');
  return Array.from({ length: n }, (_, i) => ({
    id: `s${i}`,
    patient_id: `p${i % 13}`,
    protocol_id: rand() < 0.2 ? null : `pr${i % 4}`,
    protocol_snapshot_json:
      rand() < 0.1 ? '{not json' : JSON.stringify({ name: `P ${words()}`, params: { note: words(), n: i } }),
    test_type: pick(['central_rt', 'peripheral_rt', 'visual_field', 'choice_rt', 'odd']),
    session_label: words() || 'pre',
    rng_seed: i * 7919,
    started_at: `2026-01-01T00:00:${String(i % 60).padStart(2, '0')}+00:00`,
    completed_at: rand() < 0.3 ? null : '2026-01-02T00:00:00+00:00',
    status: pick(['completed', 'aborted', 'in_progress']),
    calibration_json: JSON.stringify({ px_per_mm: rand(), text: words() }),
    environment_json:
      rand() < 0.5 ? null : JSON.stringify({ eye: pick(['left', 'right', 'both', 'neither']), x: words() }),
    summary_json: rand() < 0.2 ? null : JSON.stringify({ rt: { median: 150 + (i % 400) }, label: words() }),
    readiness_json: null,
  }));
}

async function read(
  chunks: Uint8Array[],
  slab?: number,
): Promise<{ items: SessionItem[]; batches: number[]; count: number }> {
  const items: SessionItem[] = [];
  const batches: number[] = [];
  const count = await readSessionItems(
    streamOf(chunks),
    (b) => {
      batches.push(b.length);
      items.push(...b);
    },
    slab,
  );
  return { items, batches, count };
}

describe('reading the session list in slabs', () => {
  const sessions = generated(3000);
  const bytes = utf8(JSON.stringify(sessions));

  it.each([
    ['in one chunk, default slabs', [bytes.length], undefined],
    ['in chunks of 1 to 4000 bytes, slabs of 7', [1, 2, 3, 5, 64, 1000, 4000], 7],
    ['in chunks of 65536 bytes, slabs of 1', [65536], 1],
  ])('gives what sessionItem gives, %s', async (_name, sizes, slab) => {
    const at: number[] = [];
    for (let i = 0, k = 0; ; k++) {
      i += sizes[k % sizes.length];
      if (i >= bytes.length) break;
      at.push(i);
    }
    const { items, batches, count } = await read(cut(bytes, at), slab);
    expect(count).toBe(sessions.length);
    expect(items).toEqual(sessions.map(sessionItem));
    for (const b of batches) expect(b).toBeLessThanOrEqual(slab ?? 2000);
  });

  it('sifts the whole records an export wants from a slab, as stored', () => {
    const wanted = new Set(['s2', 's2999', 's17', 'gone']);
    expect(slabSessions(bytes, sessions.length, 0, wanted)).toEqual(sessions.filter((s) => wanted.has(s.id)));
    expect(() => slabSessions(utf8('[{"id":"a"},1]'), 2, 0, wanted)).toThrow(/element 1 of the list is not a session/);
  });

  it('reads an empty list as no items', async () => {
    expect(await read([utf8(' [ ] ')])).toEqual({ items: [], batches: [], count: 0 });
  });

  it.each([
    ['a list cut short', utf8(JSON.stringify(generated(3)).slice(0, -40)), /ends before its closing/],
    ['an element that is not JSON', utf8('[{"id":"a"},{id:1}]'), /not valid JSON/],
    ['a trailing comma inside an element', utf8('[{"id":"a",}]'), /not valid JSON/],
    ['mismatched brackets inside an element', utf8('[{"a":[1}]'), /not valid JSON/],
    ['bytes that are not UTF-8', new Uint8Array([0x5b, 0x22, 0xff, 0x22, 0x5d]), /not valid UTF-8/],
    ['a number for a session', utf8('[{"id":"a"},1]'), /element 1 of the list is not a session/],
    ['null for a session', utf8('[null]'), /element 0 of the list is not a session/],
    ['a list for a session', utf8('[[]]'), /element 0 of the list is not a session/],
  ])('refuses %s', async (_name, body, why) => {
    await expect(read(cut(body, [3]), 1)).rejects.toThrow(why);
  });
});

describe('cutting the list into slabs for other threads', () => {
  it('reads no further while the taker holds it back, and each slab is a JSON array of its own', async () => {
    const pieces = ['[1,', '2,', '3,', '4]'];
    let pulled = 0;
    const body = new ReadableStream<Uint8Array>(
      {
        pull(c) {
          if (pulled === pieces.length) c.close();
          else c.enqueue(utf8(pieces[pulled++]));
        },
      },
      { highWaterMark: 0 },
    );
    const slabs: [string, number][] = [];
    let release = () => undefined as void;
    const reading = readSlabs(
      body,
      (bytes, count) => {
        slabs.push([text(bytes), count]);
        expect(bytes.byteOffset === 0 && bytes.byteLength === bytes.buffer.byteLength).toBe(true);
        return slabs.length === 1
          ? new Promise<void>((r) => {
              release = r;
            })
          : undefined;
      },
      1,
    );
    await new Promise((r) => setTimeout(r, 20));
    expect([pulled, slabs]).toEqual([1, [['[1]', 1]]]);
    release();
    expect(await reading).toBe(4);
    expect(slabs).toEqual([
      ['[1]', 1],
      ['[2]', 1],
      ['[3]', 1],
      ['[4]', 1],
    ]);
  });
});
