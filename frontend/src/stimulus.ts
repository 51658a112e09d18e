// A trial's stimulus as a person reads it: "“left”, circle, centre, 2°, blue" instead of
// the stored JSON text.

const COLOUR_NAMES: Record<string, string> = {
  '#ffffff': 'white',
  '#000000': 'black',
  '#ff0000': 'red',
  '#808080': 'grey',
};
// Hue bands in degrees, each up to its upper bound.
const HUES: [number, string][] = [
  [15, 'red'],
  [35, 'orange'],
  [50, 'amber'],
  [65, 'yellow'],
  [165, 'green'],
  [200, 'cyan'],
  [255, 'blue'],
  [290, 'purple'],
  [345, 'pink'],
  [360, 'red'],
];

/** A colour as a person names it: "#f59e0b" is "amber", "#1e3a8a" "dark blue"; a text that is no colour stays as it is. */
export function colourName(text: string): string {
  const t = text.trim().toLowerCase();
  if (COLOUR_NAMES[t]) return COLOUR_NAMES[t];
  const m = /^#([0-9a-f]{3}|[0-9a-f]{6})$/.exec(t);
  if (!m) return text;
  const hex = m[1].length === 3 ? [...m[1]].map((c) => c + c).join('') : m[1];
  const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255);
  const max = Math.max(r, g, b),
    min = Math.min(r, g, b);
  const l = (max + min) / 2;
  const sat = max === min ? 0 : (max - min) / (1 - Math.abs(2 * l - 1));
  if (sat < 0.15 || max - min < 0.08) {
    return l > 0.93 ? 'white' : l < 0.07 ? 'black' : l > 0.65 ? 'light grey' : l < 0.3 ? 'dark grey' : 'grey';
  }
  const d = max - min;
  const h = (max === r ? ((g - b) / d + 6) % 6 : max === g ? (b - r) / d + 2 : (r - g) / d + 4) * 60;
  const hue = HUES.find(([upTo]) => h < upTo)?.[1] ?? 'red';
  return `${l > 0.75 ? 'light ' : l < 0.35 ? 'dark ' : ''}${hue}`;
}

const num = (v: number) => String(Math.round(v * 100) / 100);

function position(x: number, y: number): string {
  if (x === 0 && y === 0) return 'centre';
  // y grows downwards, as on the screen.
  const parts: string[] = [];
  if (x !== 0) parts.push(`${num(Math.abs(x))}° ${x > 0 ? 'right' : 'left'}`);
  if (y !== 0) parts.push(`${num(Math.abs(y))}° ${y > 0 ? 'down' : 'up'}`);
  return parts.join(' ');
}

function plain(v: unknown): string {
  if (typeof v === 'number') return num(v);
  if (typeof v === 'string') return v;
  if (typeof v === 'boolean') return v ? 'yes' : 'no';
  return JSON.stringify(v);
}

export function describeStimulus(stimJson: string | null | undefined): string {
  let v: unknown;
  try {
    v = JSON.parse(stimJson ?? 'null');
  } catch {
    return (stimJson ?? '').trim() || '—';
  }
  if (v === null) return 'nothing shown';
  if (typeof v !== 'object' || Array.isArray(v)) return plain(v);
  const s = { ...(v as Record<string, unknown>) };
  const parts: string[] = [];
  // A known key of the expected kind is worded; anything else is listed by name after it.
  const take = <T>(k: string, type: 'string' | 'number' | 'boolean'): T | undefined => {
    if (typeof s[k] !== type) return undefined;
    const x = s[k] as T;
    delete s[k];
    return x;
  };
  const kind = take<string>('kind', 'string'),
    shape = take<string>('shape', 'string');
  const x = take<number>('x_deg', 'number'),
    y = take<number>('y_deg', 'number');
  const size = take<number>('size_deg', 'number'),
    colour = take<string>('color', 'string');
  const contrast = take<number>('contrast', 'number'),
    duration = take<number>('duration_ms', 'number');
  const blind = take<boolean>('blind_spot_check', 'boolean');
  if (kind !== undefined) parts.push(`“${kind}”`);
  if (shape !== undefined) parts.push(shape);
  if (x !== undefined || y !== undefined) parts.push(position(x ?? 0, y ?? 0));
  if (size !== undefined) parts.push(`${num(size)}°`);
  if (colour !== undefined) parts.push(colourName(colour));
  if (contrast !== undefined) parts.push(`contrast ${num(contrast)}`);
  if (duration !== undefined) parts.push(`${num(duration)} ms`);
  if (blind === true) parts.push('blind-spot check');
  for (const [k, val] of Object.entries(s)) parts.push(`${k.replace(/_/g, ' ')} ${plain(val)}`);
  return parts.join(', ') || '—';
}

/** A visual-field check of the blind spot: seeing it is a fixation loss, not a false alarm. */
export function isBlindSpotCheck(stimJson: string): boolean {
  try {
    const v: unknown = JSON.parse(stimJson);
    return !!v && typeof v === 'object' && (v as Record<string, unknown>).blind_spot_check === true;
  } catch {
    return false;
  }
}

/** What kind of trial it was, as the trial tables name it: "catch", "blind spot" or nothing. */
export function trialKind(t: { is_catch: boolean; stim_json: string }): string {
  return t.is_catch ? 'catch' : isBlindSpotCheck(t.stim_json) ? 'blind spot' : '';
}

/** A trial's outcome in words; a seen blind-spot check is a fixation loss. */
export function outcomeText(t: { outcome: string; stim_json: string }): string {
  return t.outcome === 'false_alarm' && isBlindSpotCheck(t.stim_json) ? 'fixation loss' : t.outcome.replace(/_/g, ' ');
}
