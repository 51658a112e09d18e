// The checks of every protocol parameter: its kind and range as the schema gives them, then
// the relations between parameters. The protocol form shows these faults beside their fields,
// and a stored protocol is checked again before a test starts, with the same messages: a
// protocol that breaks one of them must not run.
import { isTestType, type TestType } from '../api/types';
import {
  fieldName,
  paramAtPath,
  PARAMS,
  steps,
  withDefaults,
  type GroupParam,
  type ListParam,
  type NumberParam,
  type Param,
  type ParamPath,
  type Params,
} from './schema';
import { isPlainObject } from '../objects';

export interface Fault {
  /** The parameter, as "trials", "foreperiod.min_ms" or "stimuli[1].key"; "name" for the name. */
  path: string;
  message: string;
}

type Obj = Record<string, unknown>;

const isObj = isPlainObject;

function get(root: unknown, path: string): unknown {
  let v: unknown = root;
  for (const { key, index } of steps(path)) {
    if (!isObj(v)) return undefined;
    const at = v[key];
    v = index === undefined ? at : Array.isArray(at) ? at[index] : undefined;
  }
  return v;
}

const child = (at: string, key: string) => (at ? `${at}.${key}` : key);

/**
 * What a test type adds to the checks of single parameters, by path ("stimuli[].kind" for
 * every item). Each runs where the order of the form reaches its parameter, so that the faults
 * keep that order.
 */
interface Relations<P extends string = string> {
  /** Read only when this holds. */
  when?: Partial<Record<P, (c: Checker) => boolean>>;
  before?: Partial<Record<P, (c: Checker) => void>>;
  after?: Partial<Record<P, (c: Checker, path: string) => void>>;
}

/** The paths every one of the test types has. */
type SharedPath<T extends TestType> = { [K in T]: (k: ParamPath<K>) => void }[T] extends (k: infer P) => void
  ? P & string
  : never;

/** Escape always stops a test, so it cannot also be a response. */
const RESERVED_KEYS = new Set(['Escape', 'Esc']);

class Checker {
  readonly faults: Fault[] = [];
  /** The value each parameter passed its checks with, null where it failed them. */
  private readonly passed = new Map<string, unknown>();
  constructor(
    private readonly schema: GroupParam,
    private readonly p: Obj,
    private readonly relations: Relations,
  ) {}

  private fault(path: string, message: string): void {
    // One message per field: the first fault found is the one to fix.
    if (!this.faults.some((f) => f.path === path))
      this.faults.push({ path, message: `${fieldName(this.schema, path)} ${message}` });
  }

  has(path: string): boolean {
    return !this.faults.some((f) => f.path === path || f.path.startsWith(`${path}.`) || f.path.startsWith(`${path}[`));
  }

  value(path: string): unknown {
    return get(this.p, path);
  }

  /** A number that passed its checks, or null. */
  num(path: string): number | null {
    const v = this.passed.get(path);
    return typeof v === 'number' ? v : null;
  }

  /** A list that passed its checks, or null. */
  items(path: string): unknown[] | null {
    const v = this.passed.get(path);
    return Array.isArray(v) ? v : null;
  }

  /** The parameters of a group, in the order of the form. */
  fields(group: GroupParam, at: string): void {
    for (const [key, p] of Object.entries(group.fields)) this.visit(child(at, key), p);
  }

  /** Checks a parameter once, with the relations of the test type around it. */
  visit(path: string, p: Param | undefined = paramAtPath(this.schema, path)): void {
    if (!p || this.passed.has(path)) return;
    const pattern = path.replace(/\[\d+\]/g, '[]');
    if (this.relations.when?.[pattern]?.(this) === false) return;
    this.relations.before?.[pattern]?.(this);
    this.passed.set(path, this.own(path, p));
    this.relations.after?.[pattern]?.(this, path);
  }

  private own(path: string, p: Param): unknown {
    switch (p.kind) {
      case 'number':
        return this.number(path, p);
      case 'text':
      case 'color':
        return this.text(path);
      case 'choice':
        return this.choice(path, p.options);
      // Keys are told apart from their siblings, by the list that holds them.
      case 'key':
        return null;
      case 'group':
        if (!this.group(path)) return null;
        this.fields(p, path);
        return this.value(path);
      case 'list':
        return this.list(path, p);
    }
  }

  /** A number within [min, max]; `above` makes min exclusive, `below` makes max exclusive. */
  private number(path: string, o: NumberParam): number | null {
    const { min: lo, max: hi } = o;
    const v = this.value(path);
    const unit = !o.unit ? '' : o.unit === '°' ? '°' : ` ${o.unit}`;
    if (v === null || v === undefined || v === '') {
      this.fault(path, 'must be given');
      return null;
    }
    if (typeof v !== 'number' || !Number.isFinite(v)) {
      this.fault(path, o.whole ? 'must be a whole number' : 'must be a number');
      return null;
    }
    const range =
      o.above && o.below
        ? `above ${lo} and below ${hi}${unit}`
        : o.above
          ? `above ${lo} and at most ${hi}${unit}`
          : o.below
            ? `from ${lo} up to but not including ${hi}${unit}`
            : `from ${lo} to ${hi}${unit}`;
    if (o.whole && !Number.isInteger(v)) {
      this.fault(path, `must be a whole number ${range}`);
      return null;
    }
    if ((o.above ? v <= lo : v < lo) || (o.below ? v >= hi : v > hi)) {
      this.fault(path, `must be ${o.whole ? 'a whole number ' : ''}${range}`);
      return null;
    }
    return v;
  }

  private text(path: string): string | null {
    const v = this.value(path);
    if (typeof v !== 'string' || v.trim() === '') {
      this.fault(path, typeof v === 'string' || v === null || v === undefined ? 'must be given' : 'must be a text');
      return null;
    }
    return v;
  }

  private choice(path: string, options: readonly string[]): string | null {
    const v = this.value(path);
    if (typeof v === 'string' && options.includes(v)) return v;
    this.fault(path, `must be one of ${options.join(', ')}`);
    return null;
  }

  private list(path: string, p: ListParam): unknown[] | null {
    const v = this.value(path);
    if (!Array.isArray(v)) {
      this.fault(path, `must be a list of ${p.holds}`);
      return null;
    }
    if (v.length < p.min || v.length > p.max) {
      this.fault(
        path,
        v.length < p.min
          ? p.min === 1
            ? 'must not be empty'
            : `must hold at least ${p.min} ${p.holds}`
          : `must hold at most ${p.max} ${p.holds}`,
      );
      return null;
    }
    v.forEach((_, i) => this.visit(`${path}[${i}]`, p.item));
    const item = p.item;
    const key =
      item.kind === 'key'
        ? ''
        : item.kind === 'group'
          ? Object.keys(item.fields).find((k) => item.fields[k].kind === 'key')
          : undefined;
    if (key !== undefined) this.keys(v.map((_, i) => (key ? `${path}[${i}].${key}` : `${path}[${i}]`)));
    return v;
  }

  private group(path: string): boolean {
    if (isObj(this.value(path))) return true;
    this.fault(path, 'must be a group of values');
    return false;
  }

  /** Keys that can be told apart: not empty, not Escape, none twice (upper and lower case are one key). */
  private keys(paths: string[]): void {
    const seen = new Map<string, string>();
    for (const path of paths) {
      const k = this.value(path);
      if (typeof k !== 'string' || k === '') {
        this.fault(path, typeof k === 'string' || k === null || k === undefined ? 'must be given' : 'must be a text');
        continue;
      }
      const norm = k.length === 1 ? k.toLowerCase() : k;
      if (RESERVED_KEYS.has(k)) this.fault(path, 'cannot be Escape, which stops the test');
      else if (seen.has(norm))
        this.fault(path, `is the same key as ${fieldName(this.schema, seen.get(norm)!).toLowerCase()}`);
      else seen.set(norm, path);
    }
  }

  relation(path: string, ok: boolean, message: string): void {
    if (!ok) this.fault(path, message);
  }

  /** Its name in messages, as "the longest response". */
  name(path: string): string {
    return fieldName(this.schema, path).toLowerCase();
  }
}

/** Trials with a stimulus, as the sequence draws them. */
function stimulusTrials(trials: number, catchRatio: number): number {
  return trials - Math.min(trials, Math.max(0, Math.round(trials * catchRatio)));
}

/** The first grid point lies half a step off both meridians. */
function fieldGridIsEmpty(spacing: number, maxEcc: number): boolean {
  return Math.hypot(spacing / 2, spacing / 2) > maxEcc;
}

/** A range's minimum may not lie above its maximum. */
function ordered(group: string) {
  return (c: Checker) => {
    const min = c.num(`${group}.min_ms`);
    const max = c.num(`${group}.max_ms`);
    if (min !== null && max !== null)
      c.relation(`${group}.min_ms`, min <= max, `must not be above the maximum (${max} ms)`);
  };
}

function belowLongest(c: Checker): void {
  const max = c.num('max_rt_ms');
  const min = c.num('min_rt_ms');
  if (min !== null && max !== null)
    c.relation('min_rt_ms', min < max, `must be below the ${c.name('max_rt_ms')} (${max} ms)`);
}

function distinct(norm: (v: number) => number) {
  return (c: Checker, path: string) => {
    const seen = new Set<number>();
    c.items(path)?.forEach((v, i) => {
      if (typeof v !== 'number') return;
      const n = norm(v);
      c.relation(`${path}[${i}]`, !seen.has(n), 'is given twice');
      seen.add(n);
    });
  };
}

const foreperiod: Relations<SharedPath<'central_rt' | 'peripheral_rt' | 'choice_rt'>> = {
  when: { 'foreperiod.mean_ms': (c) => c.value('foreperiod.dist') === 'exponential' },
  after: { 'foreperiod.max_ms': ordered('foreperiod'), min_rt_ms: belowLongest },
};

const rt: Relations<ParamPath<'central_rt'>> = {
  ...foreperiod,
  after: {
    ...foreperiod.after,
    catch_ratio: (c) => {
      const trials = c.num('trials');
      const ratio = c.num('catch_ratio');
      if (trials !== null && ratio !== null)
        c.relation('catch_ratio', stimulusTrials(trials, ratio) >= 1, 'leaves no trial with a stimulus');
    },
  },
};

const peripheral: Relations<ParamPath<'peripheral_rt'>> = {
  ...rt,
  after: {
    ...rt.after,
    eccentricities_deg: distinct((v) => v),
    directions_deg: distinct((v) => ((v % 360) + 360) % 360),
    fixation: (c) => {
      const ecc = c.items('eccentricities_deg');
      const dirs = c.items('directions_deg');
      const trials = c.num('trials');
      const ratio = c.num('catch_ratio');
      if (
        !ecc ||
        !dirs ||
        trials === null ||
        ratio === null ||
        !c.has('eccentricities_deg') ||
        !c.has('directions_deg')
      )
        return;
      // Every location is shown at least once: none of them is left out of the run.
      const locations = ecc.length * dirs.length;
      let needed = locations;
      while (stimulusTrials(needed, ratio) < locations) needed++;
      c.relation(
        'trials',
        stimulusTrials(trials, ratio) >= locations,
        `must show each of the ${locations} locations at least once: at least ${needed} at this catch ratio`,
      );
    },
  },
};

function choice(): Relations<ParamPath<'choice_rt'>> {
  const names = new Map<string, number>();
  return {
    ...foreperiod,
    after: {
      ...foreperiod.after,
      'stimuli[].kind': (c, path) => {
        const name = c.value(path);
        if (c.has(path) && typeof name === 'string') {
          const n = name.trim().toLowerCase();
          c.relation(path, !names.has(n), `is the same as the name of stimulus ${(names.get(n) ?? 0) + 1}`);
          if (!names.has(n)) names.set(n, Number(/\[(\d+)\]/.exec(path)![1]));
        }
      },
    },
  };
}

const visualField: Relations<ParamPath<'visual_field'>> = {
  before: {
    // The response window bounds the two before it in the form, so it is read first.
    stimulus_duration_ms: (c) => c.visit('response_window_ms'),
    blind_spot_deg: (c) => {
      const bs = c.value('blind_spot_deg');
      if (typeof bs === 'number' && bs < 0)
        c.relation('blind_spot_deg', false, 'must be above 0: the side follows the tested eye');
    },
  },
  after: {
    max_eccentricity_deg: (c) => {
      const spacing = c.num('grid_spacing_deg');
      const reach = c.num('max_eccentricity_deg');
      if (spacing !== null && reach !== null)
        c.relation(
          'max_eccentricity_deg',
          !fieldGridIsEmpty(spacing, reach),
          `leaves no location on a grid of ${spacing}°`,
        );
    },
    stimulus_duration_ms: (c) => {
      const window = c.num('response_window_ms');
      const shown = c.num('stimulus_duration_ms');
      if (shown !== null && window !== null)
        c.relation(
          'stimulus_duration_ms',
          shown <= window,
          `must not be longer than the response window (${window} ms)`,
        );
      c.visit('min_rt_ms');
      const min = c.num('min_rt_ms');
      if (min !== null && window !== null)
        c.relation('min_rt_ms', min < window, `must be below the response window (${window} ms)`);
    },
    'interstimulus.max_ms': ordered('interstimulus'),
  },
};

const RELATIONS: Record<TestType, () => Relations> = {
  central_rt: () => rt,
  peripheral_rt: () => peripheral,
  choice_rt: choice,
  visual_field: () => visualField,
};

/** Every fault of a protocol's parameters (defaults already filled in), in the order of the form. */
export function paramFaults(testType: TestType, params: unknown): Fault[] {
  if (!isObj(params)) return [{ path: '', message: 'The parameters must be a group of values' }];
  const c = new Checker(PARAMS[testType], params, RELATIONS[testType]());
  c.fields(PARAMS[testType], '');
  return c.faults;
}

/** The number of single-letter edits that turn `a` into `b`. */
function editDistance(a: string, b: string): number {
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const row = [i];
    for (let j = 1; j <= b.length; j++)
      row[j] = Math.min(prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    prev = row;
  }
  return prev[b.length];
}

/** The known key closest to a given one; ties go to the first in the shape's order. */
function nearestKey(key: string, known: string[]): string {
  let best = known[0];
  let distance = Infinity;
  for (const k of known) {
    const d = editDistance(key.toLowerCase(), k.toLowerCase());
    if (d < distance) [best, distance] = [k, d];
  }
  return best;
}

function unknownKeys(group: GroupParam, given: Obj, at: string, out: Fault[]): void {
  const known = Object.keys(group.fields);
  for (const [k, v] of Object.entries(given)) {
    const path = child(at, k);
    if (!known.includes(k)) {
      out.push({
        path,
        message: `The parameter “${path}” is not one this test knows (nearest known: “${at ? `${at}.` : ''}${nearestKey(k, known)}”)`,
      });
      continue;
    }
    const inner = group.fields[k];
    const item = inner.kind === 'list' ? inner.item : undefined;
    if (inner.kind === 'group' && isObj(v)) unknownKeys(inner, v, path, out);
    else if (item?.kind === 'group' && Array.isArray(v)) {
      v.forEach((x, i) => {
        if (isObj(x)) unknownKeys(item, x, `${path}[${i}]`, out);
      });
    }
  }
}

/**
 * The faults of parameters as stored, before any default fills a gap: they must be a group of
 * values, and every key one the test type knows, or a misspelt one would run on its default.
 */
function storedParamFaults(testType: TestType, given: unknown): Fault[] {
  if (!isObj(given)) {
    const what = Array.isArray(given) ? 'a list' : given === null ? 'null' : `a ${typeof given}`;
    return [{ path: '', message: `The parameters must be a group of values in braces { }, not ${what}` }];
  }
  const out: Fault[] = [];
  unknownKeys(PARAMS[testType], given, '', out);
  return out;
}

/** Every fault of parameters as parsed from a protocol: their form and keys, then their values. */
function parsedFaults(testType: TestType, parsed: unknown): Fault[] {
  const stored = storedParamFaults(testType, parsed);
  return stored.length ? stored : paramFaults(testType, withDefaults(testType, parsed));
}

function nameFaults(name: string): Fault[] {
  return name.trim() === '' ? [{ path: 'name', message: 'The protocol needs a name' }] : [];
}

/** Every fault of a protocol as stored: its name and its parameters text. */
export function protocolFaults(p: { name: string; test_type: string; params_json: string }): Fault[] {
  const out = nameFaults(p.name);
  if (!isTestType(p.test_type))
    return [...out, { path: 'test_type', message: `The test type ${p.test_type} is not one this program runs` }];
  let parsed: unknown;
  try {
    parsed = JSON.parse(p.params_json);
  } catch {
    return [...out, { path: '', message: 'The parameters are not valid JSON' }];
  }
  return [...out, ...parsedFaults(p.test_type, parsed)];
}

/** Parameters of a protocol, defaults filled in; throws the checks' messages when it cannot run. */
export function resolveParams(testType: string, paramsJson: string): Params {
  if (!isTestType(testType)) throw new Error(`unknown test type ${testType}`);
  let parsed: unknown = {};
  try {
    parsed = JSON.parse(paramsJson);
  } catch {
    throw new Error('the protocol parameters are not valid JSON');
  }
  const faults = parsedFaults(testType, parsed);
  if (faults.length) throw new Error(faults.map((f) => f.message).join('; '));
  return withDefaults(testType, parsed);
}
