// A form over a protocol's parameters, laid out from the shape of the test type's parameters:
// numbers, texts, yes/no, lists of numbers or keys, nested groups and lists of items.
import type { JSX } from 'preact';

type Json = null | boolean | number | string | Json[] | { [k: string]: Json };

const LABELS: Record<string, string> = {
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
  blind_spot_deg: 'Blind spot position (°)',
  response_window_ms: 'Response window (ms)',
  interstimulus: 'Interval between stimuli',
};

const ENUMS: Record<string, string[]> = {
  dist: ['uniform', 'exponential'],
  shape: ['circle', 'square', 'triangle', 'diamond'],
};

const label = (k: string) => LABELS[k] ?? k.replace(/_/g, ' ');

/** Keys are shown by name; a blank is written "space" so it can be seen and typed. */
export function keysToText(keys: string[]): string {
  return keys.map((k) => (k === ' ' ? 'space' : k)).join(', ');
}

export function textToKeys(text: string): string[] {
  return text.split(',').map((k) => k.trim()).filter((k) => k !== '').map((k) => (k.toLowerCase() === 'space' ? ' ' : k));
}

export function textToNumbers(text: string): number[] | null {
  const parts = text.split(',').map((x) => x.trim()).filter((x) => x !== '');
  const nums = parts.map(Number);
  return nums.every((n) => Number.isFinite(n)) ? nums : null;
}

export function ParamsForm(props: { value: Record<string, Json>; onChange: (v: Record<string, Json>) => void; idPrefix?: string }) {
  return <Group value={props.value} onChange={props.onChange} path={props.idPrefix ?? 'pp'} />;
}

function Group(props: { value: Record<string, Json>; onChange: (v: Record<string, Json>) => void; path: string }) {
  const fields: JSX.Element[] = [];
  for (const [k, v] of Object.entries(props.value)) {
    const set = (nv: Json) => props.onChange({ ...props.value, [k]: nv });
    fields.push(<Field name={k} value={v} onChange={set} path={`${props.path}-${k}`} />);
  }
  return <div class="form-grid">{fields}</div>;
}

function Field(props: { name: string; value: Json; onChange: (v: Json) => void; path: string }) {
  const { name, value, onChange, path } = props;
  if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
    return (
      <fieldset class="wide card" style={{ margin: 0 }}>
        <legend class="field-label">{label(name)}</legend>
        <Group value={value} onChange={onChange} path={path} />
      </fieldset>
    );
  }
  if (Array.isArray(value) && value.some((x) => x !== null && typeof x === 'object')) {
    const items = value as Record<string, Json>[];
    return (
      <fieldset class="wide card" style={{ margin: 0 }}>
        <legend class="field-label">{label(name)}</legend>
        {items.map((item, i) => (
          <div style={{ marginBottom: '10px' }}>
            <div class="row"><strong>{i + 1}</strong><span class="spacer" />
              <button type="button" class="btn small" disabled={items.length <= 1}
                onClick={() => onChange(items.filter((_, j) => j !== i))}>Remove</button>
            </div>
            <Group value={item} onChange={(nv) => onChange(items.map((x, j) => (j === i ? nv : x)))} path={`${path}-${i}`} />
          </div>
        ))}
        <button type="button" class="btn small" onClick={() => onChange([...items, structuredClone(items[items.length - 1])])}>Add</button>
      </fieldset>
    );
  }
  if (Array.isArray(value)) {
    const isKeys = name.endsWith('keys') || value.some((x) => typeof x === 'string');
    return (
      <div class="field">
        <label for={path}>{label(name)}</label>
        <input id={path} type="text" value={isKeys ? keysToText(value as string[]) : (value as number[]).join(', ')}
          onChange={(e) => {
            const text = (e.target as HTMLInputElement).value;
            if (isKeys) onChange(textToKeys(text));
            else {
              const nums = textToNumbers(text);
              if (nums) onChange(nums);
            }
          }} />
        <span class="hint">{isKeys ? 'Separated by commas; “space” for the space bar' : 'Numbers separated by commas'}</span>
      </div>
    );
  }
  if (typeof value === 'boolean') {
    return (
      <label class="checkbox field"><input type="checkbox" checked={value} onChange={(e) => onChange((e.target as HTMLInputElement).checked)} />{label(name)}</label>
    );
  }
  if (typeof value === 'number') {
    return (
      <div class="field">
        <label for={path}>{label(name)}</label>
        <input id={path} type="number" step="any" value={String(value)}
          onInput={(e) => {
            const n = Number((e.target as HTMLInputElement).value);
            if ((e.target as HTMLInputElement).value.trim() !== '' && Number.isFinite(n)) onChange(n);
          }} />
      </div>
    );
  }
  if (ENUMS[name]) {
    return (
      <div class="field">
        <label for={path}>{label(name)}</label>
        <select id={path} value={String(value)} onChange={(e) => onChange((e.target as HTMLSelectElement).value)}>
          {ENUMS[name].map((o) => <option value={o}>{o}</option>)}
        </select>
      </div>
    );
  }
  if (name === 'color' && typeof value === 'string' && /^#[0-9a-f]{6}$/i.test(value)) {
    return (
      <div class="field">
        <label for={path}>{label(name)}</label>
        <div class="row">
          <input id={path} type="color" value={value} onInput={(e) => onChange((e.target as HTMLInputElement).value)} />
          <span class="mono">{value}</span>
        </div>
      </div>
    );
  }
  return (
    <div class="field">
      <label for={path}>{label(name)}</label>
      <input id={path} type="text" value={value === null ? '' : String(value)} onInput={(e) => onChange((e.target as HTMLInputElement).value)} />
    </div>
  );
}

export type { Json };
