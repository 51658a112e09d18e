// A trial's stimulus as a person reads it: "“left”, circle, centre, 2°, #3b82f6" instead of
// the stored JSON text.

const COLOUR_NAMES: Record<string, string> = { '#ffffff': 'white', '#000000': 'black', '#ff0000': 'red', '#808080': 'grey' };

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
  const take = <T,>(k: string, type: 'string' | 'number' | 'boolean'): T | undefined => {
    if (typeof s[k] !== type) return undefined;
    const x = s[k] as T;
    delete s[k];
    return x;
  };
  const kind = take<string>('kind', 'string'), shape = take<string>('shape', 'string');
  const x = take<number>('x_deg', 'number'), y = take<number>('y_deg', 'number');
  const size = take<number>('size_deg', 'number'), colour = take<string>('color', 'string');
  const contrast = take<number>('contrast', 'number'), duration = take<number>('duration_ms', 'number');
  const blind = take<boolean>('blind_spot_check', 'boolean');
  if (kind !== undefined) parts.push(`“${kind}”`);
  if (shape !== undefined) parts.push(shape);
  if (x !== undefined || y !== undefined) parts.push(position(x ?? 0, y ?? 0));
  if (size !== undefined) parts.push(`${num(size)}°`);
  if (colour !== undefined) parts.push(COLOUR_NAMES[colour.toLowerCase()] ?? colour);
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
