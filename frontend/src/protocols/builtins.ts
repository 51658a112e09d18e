// The built-in protocols. They are sent to the native side at every start
// (seed_builtin_protocols), which inserts new names and refreshes changed parameters; a
// built-in is never edited in place, only copied into a user protocol.
//
// Parameters per test type (all times in ms, sizes and positions in degrees of visual angle):
//
// central_rt / peripheral_rt — simple reaction time to a light at fixation / in the periphery
//   trials            number of scored trials (catch trials included)
//   practice_trials   unscored trials run first
//   catch_ratio       0..1, share of trials without a stimulus (a response there is a false alarm)
//   foreperiod        { dist: "uniform" | "exponential", min_ms, max_ms, mean_ms? }: wait between
//                     the trial start and the stimulus; mean_ms is the mean of the exponential
//                     part above min_ms, cut at max_ms
//   max_rt_ms         no response by then is a miss
//   min_rt_ms         a response before this (or before the stimulus) is an anticipation
//   stimulus          { size_deg, color }
//   response_keys     keys that count as a response (KeyboardEvent.key values; " " is space)
//   peripheral_rt only:
//   eccentricities_deg  distances of the stimulus from fixation
//   directions_deg      directions around fixation, 0 = right, counter-clockwise
//   fixation            { size_deg, color } of the fixation mark
//
// choice_rt — one of several stimuli, each with its own key
//   trials, practice_trials, foreperiod, max_rt_ms, min_rt_ms as above
//   size_deg          stimulus size
//   stimuli           [{ kind, color, shape: "circle"|"square"|"triangle"|"diamond", key }];
//                     the wrong key is "wrong_key", the right one "correct"
//
// visual_field — seen / not seen at grid locations around fixation
//   grid_spacing_deg, max_eccentricity_deg   the grid of tested locations
//   repetitions            presentations per location
//   stimulus_duration_ms, stimulus_size_deg, contrast (0..1 above background)
//   catch_ratio            share of blank presentations (false-positive check)
//   blind_spot_checks      presentations in the blind spot (fixation check)
//   blind_spot_deg         horizontal position of the tested eye's blind spot
//   response_window_ms, min_rt_ms, interstimulus { min_ms, max_ms }, response_keys
import type { BuiltinDef, TestType } from '../api/types';

export interface BuiltinProtocol {
  name: string;
  test_type: TestType;
  params: Record<string, unknown>;
}

const space = [' '];

export const BUILTIN_PROTOCOLS: readonly BuiltinProtocol[] = [
  {
    name: 'Central RT – standard',
    test_type: 'central_rt',
    params: {
      trials: 30,
      practice_trials: 3,
      catch_ratio: 0.1,
      foreperiod: { dist: 'uniform', min_ms: 1000, max_ms: 3000 },
      max_rt_ms: 1500,
      min_rt_ms: 100,
      stimulus: { size_deg: 1.5, color: '#ffffff' },
      response_keys: space,
    },
  },
  {
    name: 'Central RT – vigilance (exponential foreperiod)',
    test_type: 'central_rt',
    params: {
      trials: 60,
      practice_trials: 3,
      catch_ratio: 0.1,
      foreperiod: { dist: 'exponential', min_ms: 2000, max_ms: 10000, mean_ms: 2000 },
      max_rt_ms: 1500,
      min_rt_ms: 100,
      stimulus: { size_deg: 1.5, color: '#ffffff' },
      response_keys: space,
    },
  },
  {
    name: 'Peripheral RT – 10°/20°, four directions',
    test_type: 'peripheral_rt',
    params: {
      trials: 40,
      practice_trials: 4,
      catch_ratio: 0.1,
      foreperiod: { dist: 'uniform', min_ms: 1000, max_ms: 3000 },
      max_rt_ms: 1500,
      min_rt_ms: 100,
      stimulus: { size_deg: 1.5, color: '#ffffff' },
      response_keys: space,
      eccentricities_deg: [10, 20],
      directions_deg: [0, 90, 180, 270],
      fixation: { size_deg: 0.4, color: '#ff3b30' },
    },
  },
  {
    name: 'Peripheral RT – 30°, eight directions',
    test_type: 'peripheral_rt',
    params: {
      trials: 48,
      practice_trials: 4,
      catch_ratio: 0.1,
      foreperiod: { dist: 'uniform', min_ms: 1000, max_ms: 3000 },
      max_rt_ms: 1500,
      min_rt_ms: 100,
      stimulus: { size_deg: 2, color: '#ffffff' },
      response_keys: space,
      eccentricities_deg: [15, 30],
      directions_deg: [0, 45, 90, 135, 180, 225, 270, 315],
      fixation: { size_deg: 0.4, color: '#ff3b30' },
    },
  },
  {
    name: 'Choice RT – two choices',
    test_type: 'choice_rt',
    params: {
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
    },
  },
  {
    name: 'Choice RT – four choices',
    test_type: 'choice_rt',
    params: {
      trials: 60,
      practice_trials: 6,
      foreperiod: { dist: 'uniform', min_ms: 800, max_ms: 2000 },
      max_rt_ms: 2500,
      min_rt_ms: 100,
      size_deg: 2,
      stimuli: [
        { kind: 'blue', color: '#3b82f6', shape: 'circle', key: 'd' },
        { kind: 'amber', color: '#f59e0b', shape: 'square', key: 'f' },
        { kind: 'green', color: '#22c55e', shape: 'triangle', key: 'j' },
        { kind: 'pink', color: '#ec4899', shape: 'diamond', key: 'k' },
      ],
    },
  },
  {
    name: 'Visual field – 24° screening',
    test_type: 'visual_field',
    params: {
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
      response_keys: space,
    },
  },
  {
    name: 'Visual field – 10° central',
    test_type: 'visual_field',
    params: {
      grid_spacing_deg: 2,
      max_eccentricity_deg: 10,
      repetitions: 2,
      stimulus_duration_ms: 200,
      stimulus_size_deg: 0.43,
      contrast: 0.5,
      catch_ratio: 0.1,
      blind_spot_checks: 6,
      blind_spot_deg: 15,
      response_window_ms: 1500,
      min_rt_ms: 100,
      interstimulus: { min_ms: 900, max_ms: 1600 },
      response_keys: space,
    },
  },
];

/** The definitions in the form the native side takes; the params text is stable across starts. */
export function builtinDefs(): BuiltinDef[] {
  return BUILTIN_PROTOCOLS.map((p) => [p.name, p.test_type, JSON.stringify(p.params)]);
}
