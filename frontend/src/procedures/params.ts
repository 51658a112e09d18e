// The parameters that a protocol's params_json carries, per test type, with defaults for
// anything a stored protocol leaves out.
import { nameFaults, paramFaults, storedParamFaults, type Fault } from '../protocols/check';

export type TestType = 'central_rt' | 'peripheral_rt' | 'choice_rt' | 'visual_field';

export interface Foreperiod {
  dist: 'uniform' | 'exponential';
  min_ms: number;
  max_ms: number;
  /** Mean of the exponential part above min_ms. */
  mean_ms?: number;
}

export interface RtParams {
  trials: number;
  practice_trials: number;
  catch_ratio: number;
  foreperiod: Foreperiod;
  max_rt_ms: number;
  min_rt_ms: number;
  stimulus: { size_deg: number; color: string };
  response_keys: string[];
}

export interface PeripheralParams extends RtParams {
  eccentricities_deg: number[];
  directions_deg: number[];
  fixation: { size_deg: number; color: string };
}

export interface ChoiceStimulus {
  kind: string;
  color: string;
  shape: 'circle' | 'square' | 'triangle' | 'diamond';
  key: string;
}

export interface ChoiceParams {
  trials: number;
  practice_trials: number;
  foreperiod: Foreperiod;
  max_rt_ms: number;
  min_rt_ms: number;
  size_deg: number;
  stimuli: ChoiceStimulus[];
}

export interface VisualFieldParams {
  grid_spacing_deg: number;
  max_eccentricity_deg: number;
  repetitions: number;
  stimulus_duration_ms: number;
  stimulus_size_deg: number;
  /** 0..1, luminance step above the background. */
  contrast: number;
  catch_ratio: number;
  blind_spot_checks: number;
  /** Distance of the tested eye's blind spot from fixation, in degrees, on that eye's temporal side. */
  blind_spot_deg: number;
  response_window_ms: number;
  min_rt_ms: number;
  interstimulus: { min_ms: number; max_ms: number };
  response_keys: string[];
}

export type Params = RtParams | PeripheralParams | ChoiceParams | VisualFieldParams;

const rtDefaults: RtParams = {
  trials: 30,
  practice_trials: 3,
  catch_ratio: 0.1,
  foreperiod: { dist: 'uniform', min_ms: 1000, max_ms: 3000 },
  max_rt_ms: 1500,
  min_rt_ms: 100,
  stimulus: { size_deg: 1.5, color: '#ffffff' },
  response_keys: [' '],
};

const peripheralDefaults: PeripheralParams = {
  ...rtDefaults,
  eccentricities_deg: [10, 20],
  directions_deg: [0, 90, 180, 270],
  fixation: { size_deg: 0.4, color: '#ff3b30' },
};

const choiceDefaults: ChoiceParams = {
  trials: 40,
  practice_trials: 4,
  foreperiod: { dist: 'uniform', min_ms: 800, max_ms: 2000 },
  max_rt_ms: 2000,
  min_rt_ms: 100,
  size_deg: 2,
  stimuli: [
    { kind: 'left', color: '#3b82f6', shape: 'circle', key: 'f' },
    { kind: 'right', color: '#f59e0b', shape: 'square', key: 'j' },
  ],
};

const visualFieldDefaults: VisualFieldParams = {
  grid_spacing_deg: 6,
  max_eccentricity_deg: 24,
  repetitions: 1,
  stimulus_duration_ms: 200,
  stimulus_size_deg: 0.43,
  contrast: 0.6,
  catch_ratio: 0.1,
  blind_spot_checks: 6,
  blind_spot_deg: 15,
  response_window_ms: 1500,
  min_rt_ms: 100,
  interstimulus: { min_ms: 900, max_ms: 1600 },
  response_keys: [' '],
};

const defaults: Record<TestType, Params> = {
  central_rt: rtDefaults,
  peripheral_rt: peripheralDefaults,
  choice_rt: choiceDefaults,
  visual_field: visualFieldDefaults,
};

export function isTestType(value: string): value is TestType {
  return value in defaults;
}

function merge<T>(base: T, extra: unknown): T {
  if (typeof extra !== 'object' || extra === null || Array.isArray(extra)) return base;
  const out: Record<string, unknown> = { ...(base as Record<string, unknown>) };
  for (const [key, value] of Object.entries(extra as Record<string, unknown>)) {
    const current = out[key];
    const group = (x: unknown) => typeof x === 'object' && x !== null && !Array.isArray(x);
    // Anything but a group in place of a group is kept, so that the checks refuse it.
    out[key] = group(current) && group(value) ? merge(current, value) : value;
  }
  return out as T;
}

/** The parameters as a run reads them: what a stored protocol leaves out takes its default. */
export function withDefaults(testType: TestType, parsed: unknown): Params {
  return merge(defaults[testType], parsed);
}

/** Every fault of parameters as parsed from a protocol: their form and keys, then their values. */
function parsedFaults(testType: TestType, parsed: unknown): Fault[] {
  const stored = storedParamFaults(defaults[testType], parsed);
  return stored.length ? stored : paramFaults(testType, withDefaults(testType, parsed));
}

/** Every fault of a protocol as stored: its name and its parameters text. */
export function protocolFaults(p: { name: string; test_type: string; params_json: string }): Fault[] {
  const out = nameFaults(p.name);
  if (!isTestType(p.test_type)) return [...out, { path: 'test_type', message: `The test type ${p.test_type} is not one this program runs` }];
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

export function defaultParams(testType: TestType): Params {
  return structuredClone(defaults[testType]);
}
