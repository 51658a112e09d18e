// A date field: type YYYY-MM-DD, or pick from a month grid (arrows move by day and week,
// Page Up/Down by month, Enter picks, Escape closes).
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import { useCloseOnOutsideClick } from './controls';
import {
  addDays,
  addMonths,
  clampDate,
  compareDates,
  isoDate,
  monthGrid,
  MONTHS,
  parseIsoDate,
  sameDate,
  today,
  WEEKDAYS,
  type CalDate,
} from './calendar';

/** `min` and `max` bound what the month grid offers; a typed date is checked by the form. */
export function DatePicker(props: {
  id?: string;
  label: string;
  value: string;
  onChange: (v: string) => void;
  min?: CalDate;
  max?: CalDate;
  describedBy?: string;
  /** The name of the button that opens the month grid; "Choose <label>" unless given. */
  pickLabel?: string;
  /** Marks the field as the one a refusal names. */
  invalid?: boolean;
}) {
  const [open, setOpen] = useState(false);
  const selected = parseIsoDate(props.value);
  const inRange = (c: CalDate) => clampDate(c, props.min, props.max);
  const [focus, setFocusRaw] = useState<CalDate>(inRange(selected ?? today()));
  const setFocus = (c: CalDate) => setFocusRaw(inRange(c));
  const outside = (c: CalDate) =>
    (props.min && compareDates(c, props.min) < 0) || (props.max && compareDates(c, props.max) > 0);
  const rootRef = useRef<HTMLDivElement>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  // Focus follows the grid's own moves, not changes made in the month and year boxes.
  const focusGrid = useRef(false);

  useCloseOnOutsideClick(open, rootRef, () => setOpen(false));

  useLayoutEffect(() => {
    if (open && focusGrid.current) gridRef.current?.querySelector<HTMLButtonElement>('.day.focused')?.focus();
    focusGrid.current = false;
  }, [open, focus]);

  const show = () => {
    setFocus(parseIsoDate(props.value) ?? today());
    focusGrid.current = true;
    setOpen(true);
  };
  const pick = (c: CalDate) => {
    if (outside(c)) return;
    props.onChange(isoDate(c));
    setOpen(false);
    buttonRef.current?.focus();
  };
  const onGridKey = (e: KeyboardEvent) => {
    const moves: Record<string, () => CalDate> = {
      ArrowLeft: () => addDays(focus, -1),
      ArrowRight: () => addDays(focus, 1),
      ArrowUp: () => addDays(focus, -7),
      ArrowDown: () => addDays(focus, 7),
      PageUp: () => addMonths(focus, e.shiftKey ? -12 : -1),
      PageDown: () => addMonths(focus, e.shiftKey ? 12 : 1),
    };
    const onDay = (e.target as HTMLElement).classList?.contains('day');
    if (moves[e.key] && onDay) {
      e.preventDefault();
      focusGrid.current = true;
      setFocus(moves[e.key]());
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
      buttonRef.current?.focus();
    }
  };
  const years: number[] = [];
  for (let y = props.max?.y ?? today().y; y >= (props.min?.y ?? 1900); y--) years.push(y);
  const grid = monthGrid(focus.y, focus.m);
  const t = today();

  return (
    <div class="datepicker" ref={rootRef}>
      <input
        id={props.id}
        type="text"
        inputMode="numeric"
        placeholder="YYYY-MM-DD"
        value={props.value}
        aria-label={props.label}
        aria-describedby={props.describedBy}
        aria-invalid={props.invalid}
        onInput={(e) => props.onChange((e.target as HTMLInputElement).value)}
      />
      <button
        type="button"
        class="btn"
        ref={buttonRef}
        aria-label={props.pickLabel ?? `Choose ${props.label.toLowerCase()}`}
        aria-expanded={open}
        onClick={() => (open ? setOpen(false) : show())}
      >
        ▦
      </button>
      {open && (
        <div class="datepicker-pop" role="dialog" aria-label={props.label} onKeyDown={onGridKey}>
          <div class="datepicker-head">
            <button
              type="button"
              class="btn ghost small"
              aria-label="Previous month"
              onClick={() => setFocus(addMonths(focus, -1))}
            >
              ‹
            </button>
            <select
              aria-label="Month"
              value={focus.m}
              onChange={(e) => setFocus({ ...focus, m: Number((e.target as HTMLSelectElement).value), d: 1 })}
            >
              {MONTHS.map((name, i) => (
                <option value={i + 1}>{name}</option>
              ))}
            </select>
            <select
              aria-label="Year"
              value={focus.y}
              onChange={(e) => setFocus({ ...focus, y: Number((e.target as HTMLSelectElement).value), d: 1 })}
            >
              {!years.includes(focus.y) && <option value={focus.y}>{focus.y}</option>}
              {years.map((y) => (
                <option value={y}>{y}</option>
              ))}
            </select>
            <button
              type="button"
              class="btn ghost small"
              aria-label="Next month"
              onClick={() => setFocus(addMonths(focus, 1))}
            >
              ›
            </button>
          </div>
          <div class="month-grid" role="grid" ref={gridRef}>
            {WEEKDAYS.map((w) => (
              <div class="dow" role="columnheader">
                {w}
              </div>
            ))}
            {grid.map((c) => {
              const cls = ['day'];
              if (c.m !== focus.m) cls.push('outside');
              if (sameDate(c, selected)) cls.push('selected');
              if (sameDate(c, t)) cls.push('today');
              const isFocus = sameDate(c, focus);
              if (isFocus) cls.push('focused');
              const off = outside(c);
              if (off) cls.push('unavailable');
              return (
                <button
                  type="button"
                  role="gridcell"
                  class={cls.join(' ')}
                  tabIndex={isFocus ? 0 : -1}
                  aria-selected={sameDate(c, selected)}
                  aria-disabled={off ? 'true' : undefined}
                  aria-label={isoDate(c)}
                  onClick={() => pick(c)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter' || e.key === ' ') {
                      e.preventDefault();
                      pick(c);
                    }
                  }}
                >
                  {c.d}
                </button>
              );
            })}
          </div>
        </div>
      )}
    </div>
  );
}
