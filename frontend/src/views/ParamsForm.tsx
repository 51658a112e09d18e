// A form over a protocol's parameters, laid out from the test type's parameter schema:
// numbers, texts, choices, lists of numbers or keys, nested groups and lists of items. A value
// the user empties or mistypes stays in the parameters as typed (null, or the text), so that
// the checks name it beside its field instead of a default taking its place.
import type { JSX } from 'preact';
import { labelOf, paramAt, type Param } from '../protocols/schema';
import { isPlainObject } from '../objects';
import { keysToText, textToKeys, textToNumbers, type Json } from '../protocols/editing';

type Faults = ReadonlyMap<string, string>;

function FieldFault(props: { faults: Faults; at: string; id: string }) {
  const message = props.faults.get(props.at);
  return message ? (
    <span class="field-error" id={props.id} role="alert">
      {message}
    </span>
  ) : null;
}

export function ParamsForm(props: {
  value: Record<string, Json>;
  onChange: (v: Record<string, Json>) => void;
  idPrefix?: string;
  faults?: Faults;
  schema?: Param;
}) {
  return (
    <Group
      value={props.value}
      onChange={props.onChange}
      path={props.idPrefix ?? 'pp'}
      at=""
      faults={props.faults ?? new Map()}
      param={props.schema}
    />
  );
}

/** Where a field sits; `param` is its schema, absent for a key its test type does not know. */
interface Place {
  path: string;
  at: string;
  faults: Faults;
  param?: Param;
}

const child = (at: string, k: string) => (at ? `${at}.${k}` : k);

function Group(props: { value: Record<string, Json>; onChange: (v: Record<string, Json>) => void } & Place) {
  const fields: JSX.Element[] = [];
  for (const [k, v] of Object.entries(props.value)) {
    const set = (nv: Json) => props.onChange({ ...props.value, [k]: nv });
    fields.push(
      <Field
        name={k}
        value={v}
        onChange={set}
        path={`${props.path}-${k}`}
        at={child(props.at, k)}
        faults={props.faults}
        param={paramAt(props.param, k)}
      />,
    );
  }
  return <div class="form-grid">{fields}</div>;
}

function Field(props: { name: string; value: Json; onChange: (v: Json) => void } & Place) {
  const { name, value, onChange, path, at, faults, param } = props;
  // The control follows the parameter's kind, not what was typed into it.
  const kind = param?.kind;
  const label = labelOf(param, name);
  const errId = `${path}-fault`;
  const fault = <FieldFault faults={faults} at={at} id={errId} />;
  const described = faults.has(at) ? { 'aria-invalid': true, 'aria-describedby': errId } : {};
  if (isPlainObject(value)) {
    return (
      <fieldset class="wide card" style={{ margin: 0 }}>
        <legend class="field-label">{label}</legend>
        {fault}
        <Group value={value} onChange={onChange} path={path} at={at} faults={faults} param={param} />
      </fieldset>
    );
  }
  if (Array.isArray(value) && value.some((x) => x !== null && typeof x === 'object')) {
    const items = value as Record<string, Json>[];
    return (
      <fieldset class="wide card" style={{ margin: 0 }}>
        <legend class="field-label">{label}</legend>
        {fault}
        {items.map((item, i) => (
          <div style={{ marginBottom: '10px' }}>
            <div class="row">
              <strong>{i + 1}</strong>
              <span class="spacer" />
              <button
                type="button"
                class="btn small"
                disabled={items.length <= 1}
                onClick={() => onChange(items.filter((_, j) => j !== i))}
              >
                Remove
              </button>
            </div>
            <FieldFault faults={faults} at={`${at}[${i}]`} id={`${path}-${i}-fault`} />
            <Group
              value={item}
              onChange={(nv) => onChange(items.map((x, j) => (j === i ? nv : x)))}
              path={`${path}-${i}`}
              at={`${at}[${i}]`}
              faults={faults}
              param={paramAt(param, i)}
            />
          </div>
        ))}
        <button
          type="button"
          class="btn small"
          onClick={() => onChange([...items, structuredClone(items[items.length - 1])])}
        >
          Add
        </button>
      </fieldset>
    );
  }
  if (param ? kind === 'list' : Array.isArray(value)) {
    const list = Array.isArray(value) ? value : [];
    const isKeys =
      param?.kind === 'list'
        ? param.item.kind === 'key'
        : name.endsWith('keys') || list.some((x) => typeof x === 'string');
    const shown = typeof value === 'string' ? value : isKeys ? keysToText(list as string[]) : list.join(', ');
    // One fault for the list: its own, else its first item's.
    const itemFault = [...faults.keys()].find((k) => k.startsWith(`${at}[`));
    const listFaults = itemFault && !faults.has(at) ? new Map([[at, faults.get(itemFault)!]]) : faults;
    return (
      <div class="field">
        <label for={path}>{label}</label>
        <input
          id={path}
          type="text"
          value={shown}
          {...(listFaults.has(at) ? { 'aria-invalid': true, 'aria-describedby': errId } : {})}
          onChange={(e) => {
            const text = (e.target as HTMLInputElement).value;
            if (isKeys) onChange(textToKeys(text));
            else onChange(textToNumbers(text) ?? text);
          }}
        />
        <span class="hint">
          {isKeys ? 'Separated by commas; “space” for the space bar' : 'Numbers separated by commas'}
        </span>
        <FieldFault faults={listFaults} at={at} id={errId} />
      </div>
    );
  }
  if (!param && typeof value === 'boolean') {
    return (
      <label class="checkbox field">
        <input
          type="checkbox"
          checked={value === true}
          onChange={(e) => onChange((e.target as HTMLInputElement).checked)}
        />
        {label}
      </label>
    );
  }
  if (param ? kind === 'number' : typeof value === 'number') {
    return (
      <div class="field">
        <label for={path}>{label}</label>
        <input
          id={path}
          type="number"
          step="any"
          value={typeof value === 'number' ? String(value) : ''}
          {...described}
          onInput={(e) => {
            const text = (e.target as HTMLInputElement).value.trim();
            const n = Number(text);
            onChange(text === '' || !Number.isFinite(n) ? null : n);
          }}
        />
        {fault}
      </div>
    );
  }
  if (param?.kind === 'choice') {
    return (
      <div class="field">
        <label for={path}>{label}</label>
        <select
          id={path}
          value={String(value)}
          onChange={(e) => onChange((e.target as HTMLSelectElement).value)}
          {...described}
        >
          {param.options.map((o) => (
            <option value={o}>{o}</option>
          ))}
        </select>
        {fault}
      </div>
    );
  }
  if ((param ? kind === 'color' : name === 'color') && typeof value === 'string' && /^#[0-9a-f]{6}$/i.test(value)) {
    return (
      <div class="field">
        <label for={path}>{label}</label>
        <div class="row">
          <input id={path} type="color" value={value} onInput={(e) => onChange((e.target as HTMLInputElement).value)} />
          <span class="mono">{value}</span>
        </div>
        {fault}
      </div>
    );
  }
  return (
    <div class="field">
      <label for={path}>{label}</label>
      <input
        id={path}
        type="text"
        value={value === null ? '' : String(value)}
        {...described}
        onInput={(e) => onChange((e.target as HTMLInputElement).value)}
      />
      {fault}
    </div>
  );
}
