// Date arithmetic for the date picker, on plain calendar dates (no time zone involved).

export interface CalDate {
  y: number;
  m: number; // 1..12
  d: number;
}

function daysInMonth(y: number, m: number): number {
  return new Date(Date.UTC(y, m, 0)).getUTCDate();
}

export function parseIsoDate(text: string | null | undefined): CalDate | null {
  const t = /^(\d{4})-(\d{2})-(\d{2})$/.exec((text ?? '').trim());
  if (!t) return null;
  const y = Number(t[1]),
    m = Number(t[2]),
    d = Number(t[3]);
  if (m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return null;
  return { y, m, d };
}

export function isoDate(c: CalDate): string {
  return `${String(c.y).padStart(4, '0')}-${String(c.m).padStart(2, '0')}-${String(c.d).padStart(2, '0')}`;
}

export function addDays(c: CalDate, n: number): CalDate {
  const t = new Date(Date.UTC(c.y, c.m - 1, c.d + n));
  return { y: t.getUTCFullYear(), m: t.getUTCMonth() + 1, d: t.getUTCDate() };
}

/** Same day in another month, clamped to that month's length. */
export function addMonths(c: CalDate, n: number): CalDate {
  const idx = c.y * 12 + (c.m - 1) + n;
  const y = Math.floor(idx / 12),
    m = (idx % 12) + 1;
  return { y, m, d: Math.min(c.d, daysInMonth(y, m)) };
}

/** Negative, zero or positive as `a` is before, on or after `b`. */
export function compareDates(a: CalDate, b: CalDate): number {
  return a.y - b.y || a.m - b.m || a.d - b.d;
}

/** `c` moved into [min, max] where either is given. */
export function clampDate(c: CalDate, min?: CalDate, max?: CalDate): CalDate {
  if (min && compareDates(c, min) < 0) return min;
  if (max && compareDates(c, max) > 0) return max;
  return c;
}

/** Nobody alive was born before this day; an earlier date is a slip of the keyboard. */
export const EARLIEST_BIRTH: CalDate = { y: 1900, m: 1, d: 1 };

/** Why a typed date of birth cannot be taken, or null when it can (an empty one included). */
export function birthDateProblem(text: string, now: CalDate = today()): string | null {
  if (text.trim() === '') return null;
  const c = parseIsoDate(text);
  if (!c) return 'The date of birth must be a real date written YYYY-MM-DD.';
  if (compareDates(c, now) > 0) return `The date of birth cannot be in the future (today is ${isoDate(now)}).`;
  if (compareDates(c, EARLIEST_BIRTH) < 0) return `The date of birth cannot be before ${isoDate(EARLIEST_BIRTH)}.`;
  return null;
}

export function sameDate(a: CalDate | null, b: CalDate | null): boolean {
  return !!a && !!b && a.y === b.y && a.m === b.m && a.d === b.d;
}

/** Six weeks of dates, Monday first, covering the given month. */
export function monthGrid(y: number, m: number): CalDate[] {
  const first = new Date(Date.UTC(y, m - 1, 1)).getUTCDay(); // 0 = Sunday
  const lead = (first + 6) % 7;
  const start = addDays({ y, m, d: 1 }, -lead);
  return Array.from({ length: 42 }, (_, i) => addDays(start, i));
}

export function today(): CalDate {
  const t = new Date();
  return { y: t.getFullYear(), m: t.getMonth() + 1, d: t.getDate() };
}

export const MONTHS = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
];
export const WEEKDAYS = ['Mo', 'Tu', 'We', 'Th', 'Fr', 'Sa', 'Su'];
