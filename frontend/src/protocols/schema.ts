// Every parameter a protocol's params_json carries, per test type: its kind, default, range,
// unit, label and help. The defaults, the built-in protocols, the checks and the protocol form
// all read them from here. All times are in ms, sizes and positions in degrees of visual angle.
import type { TestType } from '../api/types';
import { isPlainObject } from '../objects';

interface Described {
  /** What the form shows beside the field; the checks' messages use it without the part in brackets. */
  label: string;
  help: string;
  /** A group may leave it out (it has no default); the checks and the run read it when it is there. */
  optional?: true;
}

export interface NumberParam extends Described {
  kind: 'number';
  default?: number;
  min: number;
  max: number;
  whole?: true;
  /** `min` itself is out of range. */
  above?: true;
  /** `max` itself is out of range. */
  below?: true;
  unit?: 'ms' | '°';
}

/** A text that must not be empty; a colour is shown with a colour picker when it is one. */
interface TextParam extends Described {
  kind: 'text' | 'color';
  default?: string;
}

/** A KeyboardEvent.key value (" " is space): never Escape, and distinct from its sibling keys. */
interface KeyParam extends Described {
  kind: 'key';
  default?: string;
}

interface ChoiceParam<O extends string = string> extends Described {
  kind: 'choice';
  options: readonly O[];
  default?: O;
}

export interface ListParam<I extends Param = Param> extends Described {
  kind: 'list';
  item: I;
  default: ValueOf<I>[];
  min: number;
  max: number;
  /** What the list holds, as its length faults say it: "keys", "stimuli, one per choice". */
  holds: string;
}

export interface GroupParam<F extends Fields = Fields> extends Described {
  kind: 'group';
  fields: F;
}

export type Param = NumberParam | TextParam | KeyParam | ChoiceParam | ListParam | GroupParam;
type Fields = { readonly [key: string]: Param };

type Flat<T> = { [K in keyof T]: T[K] };
type GroupValue<F extends Fields> = Flat<
  { -readonly [K in keyof F as F[K] extends { optional: true } ? never : K]: ValueOf<F[K]> } & {
    -readonly [K in keyof F as F[K] extends { optional: true } ? K : never]?: ValueOf<F[K]>;
  }
>;

/** The value a parameter holds in a run, once it has passed its checks. */
type ValueOf<P> = P extends NumberParam
  ? number
  : P extends ChoiceParam<infer O>
    ? O
    : P extends TextParam | KeyParam
      ? string
      : P extends ListParam<infer I>
        ? ValueOf<I>[]
        : P extends GroupParam<infer F>
          ? GroupValue<F>
          : never;

const choice = <const O extends string>(p: Omit<ChoiceParam<O>, 'kind'>): ChoiceParam<O> => ({ kind: 'choice', ...p });
const list = <I extends Param>(p: Omit<ListParam<I>, 'kind'>): ListParam<I> => ({ kind: 'list', ...p });
const group = <const F extends Fields>(label: string, help: string, fields: F): GroupParam<F> => ({
  kind: 'group',
  label,
  help,
  fields,
});

const MAX_MS = 60000;
const space = [' '];

const responseKeys = list({
  label: 'Response keys',
  help: 'Keys that count as a response',
  min: 1,
  max: 10,
  holds: 'keys',
  default: space,
  item: { kind: 'key', label: 'Response key', help: 'A key that counts as a response' },
});

const minRt = {
  kind: 'number',
  label: 'Shortest response (ms)',
  min: 0,
  max: 5000,
  unit: 'ms',
  default: 100,
  help: 'A response before this, or before the stimulus, is an anticipation',
} as const;

const trials = (n: number) =>
  ({
    kind: 'number',
    label: 'Trials',
    min: 1,
    max: 1000,
    whole: true,
    default: n,
    help: 'Scored trials, catch trials included',
  }) as const;

const practiceTrials = (n: number) =>
  ({
    kind: 'number',
    label: 'Practice trials',
    min: 0,
    max: 100,
    whole: true,
    default: n,
    help: 'Unscored trials run first',
  }) as const;

const catchRatio = {
  kind: 'number',
  label: 'Catch ratio (0–1)',
  min: 0,
  max: 1,
  below: true,
  default: 0.1,
  help: 'Share of trials without a stimulus; a response there is a false alarm',
} as const;

const foreperiod = (min: number, max: number) =>
  group('Foreperiod', 'Wait between the start of a trial and the stimulus', {
    dist: choice({
      label: 'Distribution',
      options: ['uniform', 'exponential'],
      default: 'uniform',
      help: 'Uniform between the minimum and the maximum, or exponential above the minimum, cut at the maximum',
    }),
    min_ms: {
      kind: 'number',
      label: 'Minimum (ms)',
      min: 0,
      max: MAX_MS,
      unit: 'ms',
      default: min,
      help: 'Shortest wait',
    },
    max_ms: {
      kind: 'number',
      label: 'Maximum (ms)',
      min: 0,
      max: MAX_MS,
      unit: 'ms',
      default: max,
      help: 'Longest wait',
    },
    mean_ms: {
      kind: 'number',
      label: 'Mean (ms)',
      min: 0,
      max: MAX_MS,
      above: true,
      unit: 'ms',
      optional: true,
      help: 'Mean of the exponential part above the minimum; an exponential foreperiod needs it',
    },
  });

const maxRt = (ms: number) =>
  ({
    kind: 'number',
    label: 'Longest response (ms)',
    min: 100,
    max: 30000,
    unit: 'ms',
    default: ms,
    help: 'No response by then is a miss',
  }) as const;

const look = (label: string, help: string, maxDeg: number, size: number, color: string) =>
  group(label, help, {
    size_deg: {
      kind: 'number',
      label: 'Size (°)',
      min: 0,
      max: maxDeg,
      above: true,
      unit: '°',
      default: size,
      help: 'Diameter',
    },
    color: { kind: 'color', label: 'Colour', default: color, help: 'A CSS colour' },
  });

const rtFields = {
  trials: trials(30),
  practice_trials: practiceTrials(3),
  catch_ratio: catchRatio,
  foreperiod: foreperiod(1000, 3000),
  max_rt_ms: maxRt(1500),
  min_rt_ms: minRt,
  stimulus: look('Stimulus', 'The light to respond to', 20, 1.5, '#ffffff'),
  response_keys: responseKeys,
} as const;

const central = group('', 'Simple reaction time to a light at fixation', rtFields);

const peripheral = group('', 'Simple reaction time to a light in the periphery', {
  ...rtFields,
  eccentricities_deg: list({
    label: 'Eccentricities (°)',
    help: 'Distances of the stimulus from fixation',
    min: 1,
    max: 20,
    holds: 'eccentricities',
    default: [10, 20],
    item: {
      kind: 'number',
      label: 'Eccentricity',
      min: 0,
      max: 90,
      above: true,
      unit: '°',
      help: 'A distance from fixation',
    },
  }),
  directions_deg: list({
    label: 'Directions (°)',
    help: 'Directions around fixation, 0 = right, counter-clockwise',
    min: 1,
    max: 36,
    holds: 'directions',
    default: [0, 90, 180, 270],
    item: { kind: 'number', label: 'Direction', min: -360, max: 360, unit: '°', help: 'A direction around fixation' },
  }),
  fixation: look('Fixation mark', 'The mark the patient looks at', 5, 0.4, '#ff3b30'),
});

// The right key scores "correct", another one "wrong_key".
const choiceRt = group('', 'One of several stimuli, each with its own key', {
  trials: trials(40),
  practice_trials: practiceTrials(4),
  foreperiod: foreperiod(800, 2000),
  max_rt_ms: maxRt(2000),
  min_rt_ms: minRt,
  size_deg: {
    kind: 'number',
    label: 'Size (°)',
    min: 0,
    max: 20,
    above: true,
    unit: '°',
    default: 2,
    help: 'Diameter of every stimulus',
  },
  stimuli: list({
    label: 'Stimuli',
    help: 'One per choice',
    min: 2,
    max: 4,
    holds: 'stimuli, one per choice',
    default: [
      { kind: 'left', color: '#3b82f6', shape: 'circle', key: 'f' },
      { kind: 'right', color: '#f59e0b', shape: 'square', key: 'j' },
    ],
    item: group('Stimulus', 'One choice', {
      kind: { kind: 'text', label: 'Name', help: 'What the results call it' },
      color: { kind: 'color', label: 'Colour', help: 'A CSS colour' },
      shape: choice({ label: 'Shape', options: ['circle', 'square', 'triangle', 'diamond'], help: 'Its outline' }),
      key: { kind: 'key', label: 'Key', help: 'The key that answers it' },
    }),
  }),
});

const visualField = group('', 'Seen or not seen at grid locations around fixation', {
  grid_spacing_deg: {
    kind: 'number',
    label: 'Grid spacing (°)',
    min: 1,
    max: 30,
    unit: '°',
    default: 6,
    help: 'Distance between tested locations',
  },
  max_eccentricity_deg: {
    kind: 'number',
    label: 'Largest eccentricity (°)',
    min: 0,
    max: 90,
    above: true,
    unit: '°',
    default: 24,
    help: 'Tested locations lie within this distance of fixation',
  },
  repetitions: {
    kind: 'number',
    label: 'Repetitions',
    min: 1,
    max: 10,
    whole: true,
    default: 1,
    help: 'Presentations per location',
  },
  stimulus_duration_ms: {
    kind: 'number',
    label: 'Stimulus duration (ms)',
    min: 10,
    max: 5000,
    unit: 'ms',
    default: 200,
    help: 'How long a stimulus is shown',
  },
  stimulus_size_deg: {
    kind: 'number',
    label: 'Stimulus size (°)',
    min: 0,
    max: 10,
    above: true,
    unit: '°',
    default: 0.43,
    help: 'Diameter',
  },
  contrast: {
    kind: 'number',
    label: 'Contrast (0–1)',
    min: 0,
    max: 1,
    above: true,
    default: 0.6,
    help: 'Luminance step above the background',
  },
  catch_ratio: { ...catchRatio, help: 'Share of blank presentations, a check of false positives' },
  blind_spot_checks: {
    kind: 'number',
    label: 'Blind-spot checks',
    min: 0,
    max: 100,
    whole: true,
    default: 6,
    help: 'Presentations in the blind spot, a check of fixation',
  },
  blind_spot_deg: {
    kind: 'number',
    label: 'Blind spot distance (°)',
    min: 0,
    max: 30,
    above: true,
    unit: '°',
    default: 15,
    help: 'Distance of the tested eye’s blind spot from fixation, on that eye’s temporal side',
  },
  response_window_ms: {
    kind: 'number',
    label: 'Response window (ms)',
    min: 200,
    max: 10000,
    unit: 'ms',
    default: 1500,
    help: 'A response within this time after the onset counts as seen',
  },
  min_rt_ms: minRt,
  interstimulus: group(
    'Interval between stimuli',
    'Wait between presentations, drawn between the minimum and the maximum',
    {
      min_ms: {
        kind: 'number',
        label: 'Minimum (ms)',
        min: 0,
        max: MAX_MS,
        unit: 'ms',
        default: 900,
        help: 'Shortest wait',
      },
      max_ms: {
        kind: 'number',
        label: 'Maximum (ms)',
        min: 0,
        max: MAX_MS,
        unit: 'ms',
        default: 1600,
        help: 'Longest wait',
      },
    },
  ),
  response_keys: responseKeys,
});

export const PARAMS = {
  central_rt: central,
  peripheral_rt: peripheral,
  choice_rt: choiceRt,
  visual_field: visualField,
} as const satisfies Record<TestType, GroupParam>;

type FieldPaths<F extends Fields, At extends string> = {
  [K in keyof F & string]: `${At}${K}` | InnerPaths<F[K], `${At}${K}`>;
}[keyof F & string];
type InnerPaths<P, At extends string> =
  P extends GroupParam<infer F>
    ? FieldPaths<F, `${At}.`>
    : P extends ListParam<infer I>
      ? I extends GroupParam<infer F>
        ? FieldPaths<F, `${At}[].`>
        : never
      : never;
/** Every parameter of a test type by path, "[]" standing for every item of a list: "foreperiod.min_ms", "stimuli[].kind". */
export type ParamPath<T extends TestType> = FieldPaths<(typeof PARAMS)[T]['fields'], ''>;

export type RtParams = ValueOf<typeof central>;
export type PeripheralParams = ValueOf<typeof peripheral>;
export type ChoiceParams = ValueOf<typeof choiceRt>;
export type VisualFieldParams = ValueOf<typeof visualField>;
export type Foreperiod = RtParams['foreperiod'];
export type Params = RtParams | PeripheralParams | ChoiceParams | VisualFieldParams;

function defaultOf(p: Param): unknown {
  if (p.kind === 'list') return structuredClone(p.default);
  if (p.kind !== 'group') return p.default;
  const out: Record<string, unknown> = {};
  for (const [key, field] of Object.entries(p.fields)) {
    const value = defaultOf(field);
    if (value !== undefined) out[key] = value;
  }
  return out;
}

export function defaultParams(testType: TestType): Params {
  return defaultOf(PARAMS[testType]) as Params;
}

function merge(base: Record<string, unknown>, extra: unknown): Record<string, unknown> {
  if (!isPlainObject(extra)) return base;
  const out = { ...base };
  for (const [key, value] of Object.entries(extra)) {
    const current = out[key];
    // Anything but a group in place of a group is kept, so that the checks refuse it.
    out[key] = isPlainObject(current) && isPlainObject(value) ? merge(current, value) : value;
  }
  return out;
}

/** The parameters as a run reads them: what a stored protocol leaves out takes its default. */
export function withDefaults(testType: TestType, parsed: unknown): Params {
  return merge(defaultParams(testType) as Record<string, unknown>, parsed) as Params;
}

/** The parameter at a key of a group, or the item of a list. */
export function paramAt(p: Param | undefined, key: string | number): Param | undefined {
  if (p?.kind === 'group') return Object.hasOwn(p.fields, key) ? p.fields[key] : undefined;
  return p?.kind === 'list' ? p.item : undefined;
}

/** Labels by key, for a key that a stored protocol has where its test type has none. */
const LABELS = new Map<string, string>();
const collect = (p: Param, key: string) => {
  if (key && !LABELS.has(key)) LABELS.set(key, p.label);
  if (p.kind === 'group') for (const [k, f] of Object.entries(p.fields)) collect(f, k);
  if (p.kind === 'list' && p.item.kind === 'group') collect(p.item, '');
};
for (const p of Object.values(PARAMS)) collect(p, '');

export const labelOf = (p: Param | undefined, key: string) => p?.label ?? LABELS.get(key) ?? key.replace(/_/g, ' ');

const bare = (label: string) => label.replace(/\s*\(.*\)$/, '');

/** The steps of a path: "stimuli[1].key" is the key "stimuli", its item 1, then the key "key". */
export function steps(path: string): { key: string; index?: number }[] {
  return path.split('.').map((part) => {
    const m = /^(\w+)\[(\d+)\]$/.exec(part);
    return m ? { key: m[1], index: Number(m[2]) } : { key: part };
  });
}

const down = (at: Param | undefined, { key, index }: { key: string; index?: number }) =>
  index === undefined ? paramAt(at, key) : paramAt(paramAt(at, key), index);

/** The parameter at a path, as "foreperiod.min_ms" or "stimuli[1].key". */
export const paramAtPath = (root: Param, path: string): Param | undefined => steps(path).reduce(down, root);

/** "foreperiod.min_ms" → "Foreperiod minimum", "stimuli[1].key" → "Stimulus 2 key". */
export function fieldName(root: Param, path: string): string {
  let out = '';
  let at: Param | undefined = root;
  for (const step of steps(path)) {
    const { key, index } = step;
    at = down(at, step);
    const word = index === undefined ? bare(labelOf(at, key)) : `${bare(labelOf(at, key))} ${index + 1}`;
    out = out ? `${out} ${word.charAt(0).toLowerCase()}${word.slice(1)}` : word;
  }
  return out || 'The parameters';
}
