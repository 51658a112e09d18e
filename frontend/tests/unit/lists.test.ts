import { describe, expect, it } from 'vitest';
import type { Patient } from '../../src/api/types';
import { fold, queryWords } from '../../src/search';
import { type SessionItem, sessionSearchText, upsertSession } from '../../src/state/records';
import { orderBy, orderByRank } from '../../src/order';
import { visiblePatients } from '../../src/state/patientList';
import { filterSessions, NO_FILTER, searchSessions, sortSessions } from '../../src/state/sessionList';
import { windowParts } from '../../src/components/windowed';
import { sess } from './fixtures';

/** True when the patient list shows the patient for the query. */
const matchesPatient = (p: Patient, query: string) =>
  visiblePatients([p], true, query, { key: 'name', desc: false }).includes(p);

const patient = (id: string, first: string, last: string, extra: Partial<Patient> = {}): Patient => ({
  id,
  external_id: null,
  first_name: first,
  last_name: last,
  dob: null,
  notes: '',
  archived: false,
  created_at: '',
  updated_at: '',
  ...extra,
});

const item = (id: string, extra: Partial<SessionItem> = {}): SessionItem => {
  const s = {
    id,
    patient_id: 'p',
    protocol_id: null,
    test_type: 'central_rt',
    session_label: 'pre',
    started_at: '2026-01-01T00:00:00+00:00',
    completed_at: null,
    status: 'completed',
    protocol_name: null,
    median_ms: null,
    trials: 0,
    ...extra,
  };
  return { ...s, search: sessionSearchText(s) };
};

describe('search regardless of case and diacritics', () => {
  it.each([
    ['Müller', 'muller'],
    ['ZOÉ', 'zoe'],
    ['Ångström', 'angstrom'],
    ['Straße', 'strasse'],
    ['Øyvind', 'oyvind'],
    ['Łukasz', 'lukasz'],
    ['Ærø', 'aero'],
    ['İpek', 'ipek'],
    ['ﬁnn', 'finn'],
    ['Nguyễn', 'nguyen'],
    ['MRN-7', 'mrn-7'],
  ])('%s folds to %s', (text, folded) => expect(fold(text)).toBe(folded));

  it('composed and decomposed forms match each other', () => {
    expect(fold('Zoe\u0301')).toBe(fold('Zo\u00e9'));
  });

  const ada = patient('a', 'Zoé', 'Müller', { external_id: 'MRN-Ä1', dob: '1961-04-12' });
  it.each<[string, boolean]>([
    ['muller', true],
    ['MÜLLER', true],
    ['zoe', true],
    ['ZOÉ MULLER', true],
    ['müller, zoé', true],
    ['mrn-a1', true],
    ['1961-04', true],
    ['  ', true],
    ['mueller', false],
    ['zoe berg', false],
  ])('patient search %j', (q, ok) => expect(matchesPatient(ada, q)).toBe(ok));

  it('a query is folded into words', () => expect(queryWords('  Zoé   MÜLLER ')).toEqual(['zoe', 'muller']));
});

describe('the patient list', () => {
  const all = [
    patient('a', 'Ada', 'Berg', { dob: '1970-01-01' }),
    patient('b', 'Émile', 'Zola', { archived: true, external_id: 'B-2' }),
    patient('c', 'Cal', 'Dunn', { external_id: 'A-1', dob: '1950-05-05' }),
  ];
  it.each<[boolean, string, { key: 'name' | 'external' | 'dob'; desc: boolean }, string[]]>([
    [false, '', { key: 'name', desc: false }, ['a', 'c']],
    [true, '', { key: 'name', desc: true }, ['c', 'b', 'a']],
    [true, '', { key: 'external', desc: false }, ['c', 'b', 'a']],
    [true, '', { key: 'dob', desc: true }, ['a', 'c', 'b']],
    [true, 'emile', { key: 'name', desc: false }, ['b']],
    [false, 'emile', { key: 'name', desc: false }, []],
  ])('archived %s, query %j, %j', (archived, q, sort, ids) =>
    expect(visiblePatients(all, archived, q, sort).map((p) => p.id)).toEqual(ids),
  );
});

describe('patient search by name, id and birth date', () => {
  const p = { first_name: 'Ada', last_name: 'Berg', external_id: 'MRN-1001', dob: '1961-04-12' } as Patient;
  it.each([
    ['', true],
    ['ada', true],
    ['berg ada', true],
    ['Berg, Ada', true],
    ['mrn-10', true],
    ['1961', true],
    ['eve', false],
  ])('matches %j', (q, ok) => expect(matchesPatient(p, q)).toBe(ok));
});

describe('session filters', () => {
  const list = [
    sess('a', { test_type: 'central_rt', session_label: 'pre', status: 'completed', patient_id: 'p1' }),
    sess('b', { test_type: 'choice_rt', session_label: 'post', status: 'aborted', patient_id: 'p1' }),
    sess('c', { test_type: 'central_rt', session_label: 'post', status: 'in_progress', patient_id: 'p2' }),
  ];
  it.each<[Partial<typeof NO_FILTER>, string[]]>([
    [{}, ['a', 'b', 'c']],
    [{ patientId: 'p1' }, ['a', 'b']],
    [{ testType: 'central_rt', label: 'post' }, ['c']],
    [{ status: 'aborted' }, ['b']],
    [{ patientId: 'p2', status: 'completed' }, []],
  ])('filter %j', (f, ids) => expect(filterSessions(list, { ...NO_FILTER, ...f }).map((s) => s.id)).toEqual(ids));

  it('filters by the local day a session started on, both ends included', () => {
    const at = (id: string, y: number, m: number, d: number, h: number) =>
      sess(id, { started_at: new Date(y, m - 1, d, h, 30).toISOString() });
    const days = [
      at('mar1-late', 2026, 3, 1, 23),
      at('mar2-early', 2026, 3, 2, 0),
      at('mar5', 2026, 3, 5, 12),
      sess('unreadable', { started_at: 'x' }),
    ];
    const ids = (f: Partial<typeof NO_FILTER>) => filterSessions(days, { ...NO_FILTER, ...f }).map((s) => s.id);
    expect(ids({ from: '2026-03-02' })).toEqual(['mar2-early', 'mar5']);
    expect(ids({ to: '2026-03-01' })).toEqual(['mar1-late']);
    expect(ids({ from: '2026-03-01', to: '2026-03-02' })).toEqual(['mar1-late', 'mar2-early']);
    expect(ids({ from: '2026-03-05', to: '2026-03-05' })).toEqual(['mar5']);
    expect(ids({})).toEqual(['mar1-late', 'mar2-early', 'mar5', 'unreadable']);
  });
});

describe('sorting whole lists', () => {
  it('orders texts by their folded form, missing values last both ways, ties in list order', () => {
    const rows = [
      { id: 1, v: 'b' },
      { id: 2, v: null },
      { id: 3, v: 'Á' },
      { id: 4, v: 'b' },
      { id: 5, v: 'c' },
    ];
    expect(orderBy(rows, (r) => r.v, false).map((r) => r.id)).toEqual([3, 1, 4, 5, 2]);
    expect(orderBy(rows, (r) => r.v, true).map((r) => r.id)).toEqual([5, 1, 4, 3, 2]);
  });

  it('counts ranks into place, stable, the missing last both ways', () => {
    const rows = [
      { id: 'a', r: 2 },
      { id: 'b', r: null },
      { id: 'c', r: 0 },
      { id: 'd', r: 2 },
      { id: 'e', r: 1 },
    ];
    expect(orderByRank(rows, (x) => x.r, 3, false).map((x) => x.id)).toEqual(['c', 'e', 'a', 'd', 'b']);
    expect(orderByRank(rows, (x) => x.r, 3, true).map((x) => x.id)).toEqual(['a', 'd', 'e', 'c', 'b']);
    expect(orderByRank([], () => 0, 1, false)).toEqual([]);
  });

  it('orders numbers as numbers', () => {
    const rows = [{ v: 90 }, { v: 1000 }, { v: null }, { v: 250.5 }];
    expect(orderBy(rows, (r) => r.v, false).map((r) => r.v)).toEqual([90, 250.5, 1000, null]);
  });

  const patients = [patient('p1', 'Ada', 'Berg'), patient('p2', 'Émile', 'Ahl')];
  const list = [
    item('new', { patient_id: 'p1', started_at: '2026-03-01T00:00:00+00:00', median_ms: 300, session_label: 'post' }),
    item('mid', { patient_id: 'p2', started_at: '2026-02-01T00:00:00+00:00', protocol_name: 'Kurz Übung' }),
    item('old', { patient_id: 'p1', started_at: '2026-01-01T00:00:00+00:00', median_ms: 250, status: 'aborted' }),
  ];
  it.each<[Parameters<typeof sortSessions>[1], string[]]>([
    [{ key: 'started', desc: true }, ['new', 'mid', 'old']],
    [{ key: 'started', desc: false }, ['old', 'mid', 'new']],
    [{ key: 'patient', desc: false }, ['mid', 'new', 'old']],
    [{ key: 'median', desc: false }, ['old', 'new', 'mid']],
    [{ key: 'median', desc: true }, ['new', 'old', 'mid']],
    [{ key: 'status', desc: false }, ['old', 'new', 'mid']],
  ])('sessions by %j', (order, ids) => expect(sortSessions(list, order, patients).map((s) => s.id)).toEqual(ids));

  it.each<[string, string[]]>([
    ['emile', ['mid']],
    ['berg', ['new', 'old']],
    ['uebung', []],
    ['ubung', ['mid']],
    ['berg post', ['new']],
    ['abgebrochen', []],
    ['aborted', ['old']],
  ])('session search %j', (q, ids) => expect(searchSessions(list, patients, q).map((s) => s.id)).toEqual(ids));
});

describe('the kept session list follows changes', () => {
  const list = [
    item('c', { started_at: '2026-03-01T00:00:00+00:00' }),
    item('a', { started_at: '2026-01-01T00:00:00+00:00' }),
  ];
  it.each<[SessionItem, string[]]>([
    [item('n', { started_at: '2026-04-01T00:00:00+00:00' }), ['n', 'c', 'a']],
    [item('n', { started_at: '2026-02-01T00:00:00+00:00' }), ['c', 'n', 'a']],
    [item('n', { started_at: '2025-01-01T00:00:00+00:00' }), ['c', 'a', 'n']],
    [item('c', { started_at: '2026-03-01T00:00:00+00:00', status: 'aborted' }), ['c', 'a']],
  ])('upsert %j', (s, ids) => {
    const out = upsertSession(list, s);
    expect(out.map((x) => x.id)).toEqual(ids);
    expect(upsertSession(out, s)).toEqual(out); // applied twice, the same
  });
});

describe('windowing', () => {
  const rows = (parts: ReturnType<typeof windowParts>) =>
    parts.map((p) => ('gap' in p ? `gap ${p.gap}` : `${p.start}-${p.end}`));
  it.each<[string, number, number, number | null, string[]]>([
    ['a short list is all rows, even when out of view', 100, 20000, null, ['0-100']],
    ['the top of a long list', 100000, 0, null, ['0-18', 'gap 4999100']],
    ['scrolled into the middle', 100000, -50000, null, ['gap 49600', '992-1018', 'gap 4949100']],
    ['the list starts below the visible area', 100000, 2000, null, ['gap 5000000']],
    [
      'the focused row far above stays, with its neighbours',
      100000,
      -50000,
      3,
      ['0-12', 'gap 49000', '992-1018', 'gap 4949100'],
    ],
    ['the focused row far below stays, with its neighbours', 100000, 0, 99999, ['0-18', 'gap 4998650', '99991-100000']],
    ['the focused row in view adds nothing', 100000, 0, 4, ['0-18', 'gap 4999100']],
    ['the focused last row in view brings the rows after it', 100000, 0, 17, ['0-26', 'gap 4998700']],
    [
      'the focused row just past the rows in view joins them',
      100000,
      -50000,
      1020,
      ['gap 49600', '992-1029', 'gap 4948550'],
    ],
  ])('%s', (_, count, top, pinned, expected) =>
    expect(rows(windowParts(count, 50, top, 500, pinned))).toEqual(expected),
  );

  it('the parts always add up to the whole list', () => {
    for (const [count, top, pinned] of [
      [101, -120, 6],
      [1000, -30000, 0],
      [1000, -49990, null],
      [0, 0, null],
    ] as const) {
      const parts = windowParts(count, 50, top, 500, pinned);
      const total = parts.reduce((n, p) => n + ('gap' in p ? p.gap / 50 : p.end - p.start), 0);
      expect(total).toBe(count);
    }
  });
});
