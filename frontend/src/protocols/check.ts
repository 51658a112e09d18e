// The ranges of every protocol parameter and their relations to each other. The protocol form
// shows these faults beside their fields, and a stored protocol is checked again before a test
// starts, with the same messages: a protocol that breaks one of them must not run.
import type { TestType } from '../procedures/params';
import { ENUMS, fieldName } from './labels';

export interface Fault {
  /** The parameter, as "trials", "foreperiod.min_ms" or "stimuli[1].key"; "name" for the name. */
  path: string;
  message: string;
}

type Obj = Record<string, unknown>;

const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);

function get(root: unknown, path: string): unknown {
  let v: unknown = root;
  for (const part of path.split('.')) {
    const m = /^(\w+)\[(\d+)\]$/.exec(part);
    if (!isObj(v)) return undefined;
    v = m ? (Array.isArray(v[m[1]]) ? (v[m[1]] as unknown[])[Number(m[2])] : undefined) : v[part];
  }
  return v;
}

/** Escape always stops a test, so it cannot also be a response. */
const RESERVED_KEYS = new Set(['Escape', 'Esc']);

class Checker {
  readonly faults: Fault[] = [];
  constructor(private readonly p: Obj) {}

  private fault(path: string, message: string): void {
    // One message per field: the first fault found is the one to fix.
    if (!this.faults.some((f) => f.path === path)) this.faults.push({ path, message: `${fieldName(path)} ${message}` });
  }

  has(path: string): boolean {
    return !this.faults.some((f) => f.path === path || f.path.startsWith(`${path}.`) || f.path.startsWith(`${path}[`));
  }

  value(path: string): unknown {
    return get(this.p, path);
  }

  /** A number within [lo, hi]; `above` makes lo exclusive, `below` makes hi exclusive. */
  number(path: string, lo: number, hi: number, o: { whole?: boolean; above?: boolean; below?: boolean; unit?: string } = {}): number | null {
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
    const range = o.above && o.below ? `above ${lo} and below ${hi}${unit}`
      : o.above ? `above ${lo} and at most ${hi}${unit}`
      : o.below ? `from ${lo} up to but not including ${hi}${unit}`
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

  text(path: string): string | null {
    const v = this.value(path);
    if (typeof v !== 'string' || v.trim() === '') {
      this.fault(path, typeof v === 'string' || v === null || v === undefined ? 'must be given' : 'must be a text');
      return null;
    }
    return v;
  }

  choice(path: string, options: string[]): void {
    const v = this.value(path);
    if (typeof v !== 'string' || !options.includes(v)) this.fault(path, `must be one of ${options.join(', ')}`);
  }

  list(path: string, min: number, max: number, what: string): unknown[] | null {
    const v = this.value(path);
    if (!Array.isArray(v)) {
      this.fault(path, `must be a list of ${what}`);
      return null;
    }
    if (v.length < min || v.length > max) {
      this.fault(path, v.length < min ? (min === 1 ? 'must not be empty' : `must hold at least ${min} ${what}`) : `must hold at most ${max} ${what}`);
      return null;
    }
    return v;
  }

  group(path: string): boolean {
    if (isObj(this.value(path))) return true;
    this.fault(path, 'must be a group of values');
    return false;
  }

  /** Keys that can be told apart: not empty, not Escape, none twice (upper and lower case are one key). */
  keys(paths: string[]): void {
    const seen = new Map<string, string>();
    for (const path of paths) {
      const k = this.value(path);
      if (typeof k !== 'string' || k === '') {
        this.fault(path, typeof k === 'string' || k === null || k === undefined ? 'must be given' : 'must be a text');
        continue;
      }
      const norm = k.length === 1 ? k.toLowerCase() : k;
      if (RESERVED_KEYS.has(k)) this.fault(path, 'cannot be Escape, which stops the test');
      else if (seen.has(norm)) this.fault(path, `is the same key as ${fieldName(seen.get(norm)!).toLowerCase()}`);
      else seen.set(norm, path);
    }
  }

  relation(path: string, ok: boolean, message: string): void {
    if (!ok) this.fault(path, message);
  }
}

const MAX_MS = 60000;

function foreperiod(c: Checker): void {
  if (!c.group('foreperiod')) return;
  c.choice('foreperiod.dist', ENUMS.dist);
  const min = c.number('foreperiod.min_ms', 0, MAX_MS, { unit: 'ms' });
  const max = c.number('foreperiod.max_ms', 0, MAX_MS, { unit: 'ms' });
  if (min !== null && max !== null) c.relation('foreperiod.min_ms', min <= max, `must not be above the maximum (${max} ms)`);
  if (c.value('foreperiod.dist') === 'exponential') c.number('foreperiod.mean_ms', 0, MAX_MS, { above: true, unit: 'ms' });
}

function responseTimes(c: Checker, maxPath: string): void {
  const max = c.number(maxPath, 100, 30000, { unit: 'ms' });
  const min = c.number('min_rt_ms', 0, 5000, { unit: 'ms' });
  if (min !== null && max !== null) c.relation('min_rt_ms', min < max, `must be below the ${fieldName(maxPath).toLowerCase()} (${max} ms)`);
}

function counts(c: Checker): { trials: number | null } {
  const trials = c.number('trials', 1, 1000, { whole: true });
  c.number('practice_trials', 0, 100, { whole: true });
  return { trials };
}

/** Trials with a stimulus, as the sequence draws them. */
export function stimulusTrials(trials: number, catchRatio: number): number {
  return trials - Math.min(trials, Math.max(0, Math.round(trials * catchRatio)));
}

function catchRatio(c: Checker, trials: number | null): number | null {
  const ratio = c.number('catch_ratio', 0, 1, { below: true });
  if (ratio !== null && trials !== null) c.relation('catch_ratio', stimulusTrials(trials, ratio) >= 1, 'leaves no trial with a stimulus');
  return ratio;
}

function responseKeys(c: Checker): void {
  const keys = c.list('response_keys', 1, 10, 'keys');
  if (keys) c.keys(keys.map((_, i) => `response_keys[${i}]`));
}

function stimulusLook(c: Checker, path: string, maxDeg: number): void {
  if (!c.group(path)) return;
  c.number(`${path}.size_deg`, 0, maxDeg, { above: true, unit: '°' });
  c.text(`${path}.color`);
}

function distinctNumbers(c: Checker, path: string, values: unknown[], norm: (v: number) => number): void {
  const seen = new Set<number>();
  values.forEach((v, i) => {
    if (typeof v !== 'number') return;
    const n = norm(v);
    c.relation(`${path}[${i}]`, !seen.has(n), 'is given twice');
    seen.add(n);
  });
}

function rt(c: Checker): { trials: number | null; ratio: number | null } {
  const { trials } = counts(c);
  const ratio = catchRatio(c, trials);
  foreperiod(c);
  responseTimes(c, 'max_rt_ms');
  stimulusLook(c, 'stimulus', 20);
  responseKeys(c);
  return { trials, ratio };
}

function peripheral(c: Checker): void {
  const { trials, ratio } = rt(c);
  const ecc = c.list('eccentricities_deg', 1, 20, 'eccentricities');
  ecc?.forEach((_, i) => c.number(`eccentricities_deg[${i}]`, 0, 90, { above: true, unit: '°' }));
  if (ecc) distinctNumbers(c, 'eccentricities_deg', ecc, (v) => v);
  const dirs = c.list('directions_deg', 1, 36, 'directions');
  dirs?.forEach((_, i) => c.number(`directions_deg[${i}]`, -360, 360, { unit: '°' }));
  if (dirs) distinctNumbers(c, 'directions_deg', dirs, (v) => ((v % 360) + 360) % 360);
  stimulusLook(c, 'fixation', 5);
  if (ecc && dirs && trials !== null && ratio !== null && c.has('eccentricities_deg') && c.has('directions_deg')) {
    // Every location is shown at least once: none of them is left out of the run.
    const locations = ecc.length * dirs.length;
    let needed = locations;
    while (stimulusTrials(needed, ratio) < locations) needed++;
    c.relation('trials', stimulusTrials(trials, ratio) >= locations,
      `must show each of the ${locations} locations at least once: at least ${needed} at this catch ratio`);
  }
}

function choice(c: Checker): void {
  counts(c);
  foreperiod(c);
  responseTimes(c, 'max_rt_ms');
  c.number('size_deg', 0, 20, { above: true, unit: '°' });
  const stimuli = c.list('stimuli', 2, 4, 'stimuli, one per choice');
  if (!stimuli) return;
  const names = new Map<string, number>();
  stimuli.forEach((s, i) => {
    const at = `stimuli[${i}]`;
    if (!isObj(s)) return c.relation(at, false, 'must be a group of values');
    const name = c.text(`${at}.kind`);
    if (name !== null) {
      const n = name.trim().toLowerCase();
      c.relation(`${at}.kind`, !names.has(n), `is the same as the name of stimulus ${(names.get(n) ?? 0) + 1}`);
      if (!names.has(n)) names.set(n, i);
    }
    c.text(`${at}.color`);
    c.choice(`${at}.shape`, ENUMS.shape);
  });
  c.keys(stimuli.map((_, i) => `stimuli[${i}].key`));
}

/** The first grid point lies half a step off both meridians. */
export function fieldGridIsEmpty(spacing: number, maxEcc: number): boolean {
  return Math.hypot(spacing / 2, spacing / 2) > maxEcc;
}

function visualField(c: Checker): void {
  const spacing = c.number('grid_spacing_deg', 1, 30, { unit: '°' });
  const reach = c.number('max_eccentricity_deg', 0, 90, { above: true, unit: '°' });
  if (spacing !== null && reach !== null) c.relation('max_eccentricity_deg', !fieldGridIsEmpty(spacing, reach), `leaves no location on a grid of ${spacing}°`);
  c.number('repetitions', 1, 10, { whole: true });
  const window = c.number('response_window_ms', 200, 10000, { unit: 'ms' });
  const shown = c.number('stimulus_duration_ms', 10, 5000, { unit: 'ms' });
  if (shown !== null && window !== null) c.relation('stimulus_duration_ms', shown <= window, `must not be longer than the response window (${window} ms)`);
  const min = c.number('min_rt_ms', 0, 5000, { unit: 'ms' });
  if (min !== null && window !== null) c.relation('min_rt_ms', min < window, `must be below the response window (${window} ms)`);
  c.number('stimulus_size_deg', 0, 10, { above: true, unit: '°' });
  c.number('contrast', 0, 1, { above: true });
  c.number('catch_ratio', 0, 1, { below: true });
  c.number('blind_spot_checks', 0, 100, { whole: true });
  const bs = c.value('blind_spot_deg');
  if (typeof bs === 'number' && bs < 0) c.relation('blind_spot_deg', false, 'must be above 0: the side follows the tested eye');
  else c.number('blind_spot_deg', 0, 30, { above: true, unit: '°' });
  if (c.group('interstimulus')) {
    const lo = c.number('interstimulus.min_ms', 0, MAX_MS, { unit: 'ms' });
    const hi = c.number('interstimulus.max_ms', 0, MAX_MS, { unit: 'ms' });
    if (lo !== null && hi !== null) c.relation('interstimulus.min_ms', lo <= hi, `must not be above the maximum (${hi} ms)`);
  }
  responseKeys(c);
}

/** Every fault of a protocol's parameters (defaults already filled in), in the order of the form. */
export function paramFaults(testType: TestType, params: unknown): Fault[] {
  if (!isObj(params)) return [{ path: '', message: 'The parameters must be a group of values' }];
  const c = new Checker(params);
  if (testType === 'central_rt') rt(c);
  else if (testType === 'peripheral_rt') peripheral(c);
  else if (testType === 'choice_rt') choice(c);
  else visualField(c);
  return c.faults;
}

/** The number of single-letter edits that turn `a` into `b`. */
function editDistance(a: string, b: string): number {
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const row = [i];
    for (let j = 1; j <= b.length; j++) row[j] = Math.min(prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    prev = row;
  }
  return prev[b.length];
}

/** The known key closest to a given one; ties go to the first in the shape's order. */
export function nearestKey(key: string, known: string[]): string {
  let best = known[0];
  let distance = Infinity;
  for (const k of known) {
    const d = editDistance(key.toLowerCase(), k.toLowerCase());
    if (d < distance) [best, distance] = [k, d];
  }
  return best;
}

/** Keys that a group may leave out but a run reads when they are there. */
const OPTIONAL_KEYS: Record<string, string[]> = { foreperiod: ['mean_ms'] };

function unknownKeys(shape: Obj, given: Obj, at: string, out: Fault[]): void {
  const known = [...Object.keys(shape), ...(OPTIONAL_KEYS[at] ?? [])];
  for (const [k, v] of Object.entries(given)) {
    const path = at ? `${at}.${k}` : k;
    if (!known.includes(k)) {
      out.push({ path, message: `The parameter “${path}” is not one this test knows (nearest known: “${at ? `${at}.` : ''}${nearestKey(k, known)}”)` });
      continue;
    }
    const inner = shape[k];
    if (isObj(inner) && isObj(v)) unknownKeys(inner, v, path, out);
    else if (Array.isArray(inner) && isObj(inner[0]) && Array.isArray(v)) {
      v.forEach((item, i) => { if (isObj(item)) unknownKeys(inner[0] as Obj, item, `${path}[${i}]`, out); });
    }
  }
}

/**
 * The faults of parameters as stored, before any default fills a gap: they must be a group of
 * values, and every key one the test type knows, or a misspelt one would run on its default.
 */
export function storedParamFaults(shape: unknown, given: unknown): Fault[] {
  if (!isObj(given)) {
    const what = Array.isArray(given) ? 'a list' : given === null ? 'null' : `a ${typeof given}`;
    return [{ path: '', message: `The parameters must be a group of values in braces { }, not ${what}` }];
  }
  const out: Fault[] = [];
  if (isObj(shape)) unknownKeys(shape, given, '', out);
  return out;
}

export function nameFaults(name: string): Fault[] {
  return name.trim() === '' ? [{ path: 'name', message: 'The protocol needs a name' }] : [];
}
