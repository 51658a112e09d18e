// The trial sequence of a session: a pure function of the protocol, the seed and the tested
// eye, so a stored session can be replayed exactly. Every planned location is in it: whether
// they fit the screen is checked before the run starts (fit.ts), never by leaving some out.
import { blindSpotAt, type Eye } from './eye';
import { createRng, type Rng } from './rng';
import type { TestType } from '../api/types';
import type {
  ChoiceParams,
  Foreperiod,
  Params,
  PeripheralParams,
  RtParams,
  VisualFieldParams,
} from '../protocols/schema';

export interface Stimulus {
  /** Degrees of visual angle from fixation; y grows downwards as on the screen. */
  x_deg: number;
  y_deg: number;
  size_deg: number;
  color: string;
  shape?: string;
  kind?: string;
  contrast?: number;
  duration_ms?: number;
  /** Marks a visual-field check of the blind spot: seeing it means fixation was lost. */
  blind_spot_check?: boolean;
}

export interface TrialPlan {
  /** Position among the stored trials (practice trials have their own count). */
  index: number;
  practice: boolean;
  is_catch: boolean;
  /** Wait from the start of the trial to the stimulus onset (or to the catch window). */
  foreperiod_ms: number;
  /** Null on catch trials: nothing is shown. */
  stimulus: Stimulus | null;
  /** For choice trials: the key that is correct. */
  expected_key?: string;
  /** How long a response is awaited after onset. */
  response_window_ms: number;
}

/** The room on the stage for stimuli, in degrees from the centre as the engine draws them. */
export interface Field {
  half_width_deg: number;
  half_height_deg: number;
}

/** The mean an exponential foreperiod takes where its protocol gives none: a third of its range. */
export const fallbackExponentialMean = (min: number, max: number): number => (max - min) / 3;

export function sampleForeperiod(rng: Rng, fp: Foreperiod): number {
  const min = Math.max(0, fp.min_ms);
  const max = Math.max(min, fp.max_ms);
  if (fp.dist === 'exponential') {
    const mean = fp.mean_ms ?? fallbackExponentialMean(min, max);
    for (let attempt = 0; attempt < 32; attempt++) {
      const value = min - mean * Math.log(1 - rng.next());
      if (value <= max) return Math.round(value);
    }
    return max;
  }
  return Math.round(rng.range(min, max));
}

function catchPositions(rng: Rng, count: number, ratio: number): Set<number> {
  const wanted = Math.min(count, Math.max(0, Math.round(count * ratio)));
  return new Set(rng.shuffle([...Array(count).keys()]).slice(0, wanted));
}

/** `place` is called with the count of stimulus trials before this one, so catch trials take no location away. */
function rtBlock(rng: Rng, p: RtParams, count: number, practice: boolean, place: (i: number) => Stimulus) {
  const catches = practice ? new Set<number>() : catchPositions(rng, count, p.catch_ratio);
  const plans: TrialPlan[] = [];
  let shown = 0;
  for (let i = 0; i < count; i++) {
    const is_catch = catches.has(i);
    plans.push({
      index: i,
      practice,
      is_catch,
      foreperiod_ms: sampleForeperiod(rng, p.foreperiod),
      stimulus: is_catch ? null : place(shown++),
      response_window_ms: p.max_rt_ms,
    });
  }
  return plans;
}

function central(rng: Rng, p: RtParams): TrialPlan[] {
  const place = (): Stimulus => ({ x_deg: 0, y_deg: 0, size_deg: p.stimulus.size_deg, color: p.stimulus.color });
  return [...rtBlock(rng, p, p.practice_trials, true, place), ...rtBlock(rng, p, p.trials, false, place)];
}

function round3(v: number): number {
  return Math.round(v * 1000) / 1000;
}

function peripheral(rng: Rng, p: PeripheralParams): TrialPlan[] {
  const spots: Stimulus[] = [];
  for (const ecc of p.eccentricities_deg) {
    for (const dir of p.directions_deg) {
      const rad = (dir * Math.PI) / 180;
      spots.push({
        x_deg: round3(ecc * Math.cos(rad)),
        y_deg: round3(-ecc * Math.sin(rad)),
        size_deg: p.stimulus.size_deg,
        color: p.stimulus.color,
      });
    }
  }
  const pool = spots;
  // Balanced: every location equally often, in a shuffled order.
  const balanced = (count: number) => {
    const out: Stimulus[] = [];
    while (out.length < count) out.push(...rng.shuffle(pool));
    return out.slice(0, count);
  };
  const practiceSpots = balanced(p.practice_trials);
  const mainSpots = balanced(p.trials);
  return [
    ...rtBlock(rng, p, p.practice_trials, true, (i) => practiceSpots[i]),
    ...rtBlock(rng, p, p.trials, false, (i) => mainSpots[i]),
  ];
}

function choice(rng: Rng, p: ChoiceParams): TrialPlan[] {
  const kinds = p.stimuli.slice(0, 4);
  if (kinds.length < 2) throw new Error('a choice test needs two to four stimulus kinds');
  const block = (count: number, practice: boolean): TrialPlan[] => {
    const order: number[] = [];
    while (order.length < count) order.push(...rng.shuffle([...kinds.keys()]));
    return order.slice(0, count).map((k, i) => ({
      index: i,
      practice,
      is_catch: false,
      foreperiod_ms: sampleForeperiod(rng, p.foreperiod),
      stimulus: {
        x_deg: 0,
        y_deg: 0,
        size_deg: p.size_deg,
        color: kinds[k].color,
        shape: kinds[k].shape,
        kind: kinds[k].kind,
      },
      expected_key: kinds[k].key,
      response_window_ms: p.max_rt_ms,
    }));
  };
  return [...block(p.practice_trials, true), ...block(p.trials, false)];
}

/** Grid locations of the field test, the tested eye's blind spot and the centre left out. */
export function visualFieldGrid(p: VisualFieldParams, eye: Eye): { x_deg: number; y_deg: number }[] {
  const step = Math.max(0.5, p.grid_spacing_deg);
  const blind = blindSpotAt(eye, p.blind_spot_deg);
  const points: { x_deg: number; y_deg: number }[] = [];
  // Offset by half a step so that no point lies on the meridians.
  for (let x = step / 2; x <= p.max_eccentricity_deg; x += step) {
    for (let y = step / 2; y <= p.max_eccentricity_deg; y += step) {
      if (Math.hypot(x, y) > p.max_eccentricity_deg) continue;
      for (const [sx, sy] of [
        [1, 1],
        [-1, 1],
        [-1, -1],
        [1, -1],
      ]) {
        const px = round3(sx * x);
        const py = round3(sy * y);
        if (blind && Math.hypot(px - blind.x_deg, py - blind.y_deg) < 2.5) continue;
        points.push({ x_deg: px, y_deg: py });
      }
    }
  }
  points.sort((a, b) => a.y_deg - b.y_deg || a.x_deg - b.x_deg);
  return points;
}

function visualField(rng: Rng, p: VisualFieldParams, eye: Eye): TrialPlan[] {
  const grid = visualFieldGrid(p, eye);
  const blind = blindSpotAt(eye, p.blind_spot_deg);
  type Item = { kind: 'spot'; x: number; y: number } | { kind: 'catch' } | { kind: 'blind' };
  const items: Item[] = [];
  for (let r = 0; r < Math.max(1, p.repetitions); r++)
    for (const g of grid) items.push({ kind: 'spot', x: g.x_deg, y: g.y_deg });
  const catches = Math.round(items.length * p.catch_ratio);
  for (let i = 0; i < catches; i++) items.push({ kind: 'catch' });
  // With both eyes open each blind spot is seen by the other eye: there is nothing to check.
  for (let i = 0; blind && i < p.blind_spot_checks; i++) items.push({ kind: 'blind' });
  const stim = (x: number, y: number, blind: boolean): Stimulus => ({
    x_deg: x,
    y_deg: y,
    size_deg: p.stimulus_size_deg,
    color: '#ffffff',
    contrast: p.contrast,
    duration_ms: p.stimulus_duration_ms,
    ...(blind ? { blind_spot_check: true } : {}),
  });
  return rng.shuffle(items).map((item, i) => ({
    index: i,
    practice: false,
    is_catch: item.kind === 'catch',
    foreperiod_ms: Math.round(rng.range(p.interstimulus.min_ms, p.interstimulus.max_ms)),
    stimulus:
      item.kind === 'catch'
        ? null
        : item.kind === 'blind' && blind
          ? stim(blind.x_deg, blind.y_deg, true)
          : item.kind === 'spot'
            ? stim(item.x, item.y, false)
            : null,
    response_window_ms: p.response_window_ms,
  }));
}

/** Practice trials first (flagged), then the stored trials, indices counted per block. */
export function generateSequence(
  testType: TestType,
  params: Params,
  seed: number | bigint,
  eye: Eye = 'right',
): TrialPlan[] {
  const rng = createRng(seed);
  switch (testType) {
    case 'central_rt':
      return central(rng, params as RtParams);
    case 'peripheral_rt':
      return peripheral(rng, params as PeripheralParams);
    case 'choice_rt':
      return choice(rng, params as ChoiceParams);
    case 'visual_field':
      return visualField(rng, params as VisualFieldParams, eye);
  }
}
