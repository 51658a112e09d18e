// What a person reads for each protocol parameter: the form's labels and the names the checks
// use in their messages, so a message names the field it stands beside.

export const LABELS: Record<string, string> = {
  trials: 'Trials',
  practice_trials: 'Practice trials',
  catch_ratio: 'Catch ratio (0–1)',
  foreperiod: 'Foreperiod',
  dist: 'Distribution',
  min_ms: 'Minimum (ms)',
  max_ms: 'Maximum (ms)',
  mean_ms: 'Mean (ms)',
  max_rt_ms: 'Longest response (ms)',
  min_rt_ms: 'Shortest response (ms)',
  stimulus: 'Stimulus',
  size_deg: 'Size (°)',
  color: 'Colour',
  response_keys: 'Response keys',
  eccentricities_deg: 'Eccentricities (°)',
  directions_deg: 'Directions (°)',
  fixation: 'Fixation mark',
  stimuli: 'Stimuli',
  kind: 'Name',
  shape: 'Shape',
  key: 'Key',
  grid_spacing_deg: 'Grid spacing (°)',
  max_eccentricity_deg: 'Largest eccentricity (°)',
  repetitions: 'Repetitions',
  stimulus_duration_ms: 'Stimulus duration (ms)',
  stimulus_size_deg: 'Stimulus size (°)',
  contrast: 'Contrast (0–1)',
  blind_spot_checks: 'Blind-spot checks',
  blind_spot_deg: 'Blind spot distance (°)',
  response_window_ms: 'Response window (ms)',
  interstimulus: 'Interval between stimuli',
};

/** One element of a list parameter. */
const SINGULAR: Record<string, string> = {
  stimuli: 'Stimulus',
  eccentricities_deg: 'Eccentricity',
  directions_deg: 'Direction',
  response_keys: 'Response key',
};

export const ENUMS: Record<string, string[]> = {
  dist: ['uniform', 'exponential'],
  shape: ['circle', 'square', 'triangle', 'diamond'],
};

export const label = (k: string) => LABELS[k] ?? k.replace(/_/g, ' ');

const bare = (k: string) => label(k).replace(/\s*\(.*\)$/, '');

/** "foreperiod.min_ms" → "Foreperiod minimum", "stimuli[1].key" → "Stimulus 2 key". */
export function fieldName(path: string): string {
  const parts = path.split('.');
  let out = '';
  for (const part of parts) {
    const m = /^(\w+)\[(\d+)\]$/.exec(part);
    const word = m ? `${SINGULAR[m[1]] ?? bare(m[1])} ${Number(m[2]) + 1}` : bare(part);
    out = out ? `${out} ${word.charAt(0).toLowerCase()}${word.slice(1)}` : word;
  }
  return out || 'The parameters';
}
