import { describe, expect, it } from 'vitest';
import { addMonths, birthDateProblem, clampDate, monthGrid, parseIsoDate } from '../../src/components/calendar';

const TODAY = { y: 2026, m: 12, d: 16 };

describe('date of birth', () => {
  it.each<[string, string | null]>([
    ['', null],
    ['   ', null],
    ['1961-04-12', null],
    ['2026-12-16', null], // born today
    ['1900-01-01', null],
    ['2026-12-17', 'The date of birth cannot be in the future (today is 2026-12-16).'],
    ['2099-01-01', 'The date of birth cannot be in the future (today is 2026-12-16).'],
    ['1899-12-31', 'The date of birth cannot be before 1900-01-01.'],
    ['0001-01-01', 'The date of birth cannot be before 1900-01-01.'],
    ['2026-02-30', 'The date of birth must be a real date written YYYY-MM-DD.'],
    ['12/04/1961', 'The date of birth must be a real date written YYYY-MM-DD.'],
  ])('%j', (text, problem) => expect(birthDateProblem(text, TODAY)).toBe(problem));

  it('the month grid keeps its focus inside the allowed days', () => {
    const min = { y: 1900, m: 1, d: 1 };
    expect(clampDate({ y: 2027, m: 1, d: 5 }, min, TODAY)).toEqual(TODAY);
    expect(clampDate({ y: 1899, m: 6, d: 5 }, min, TODAY)).toEqual(min);
    expect(clampDate({ y: 1990, m: 6, d: 5 }, min, TODAY)).toEqual({ y: 1990, m: 6, d: 5 });
  });
});

describe('calendar', () => {
  it('lays six weeks from the Monday on or before the first', () => {
    const g = monthGrid(2026, 3); // 1 March 2026 is a Sunday
    expect(g).toHaveLength(42);
    expect(g[0]).toEqual({ y: 2026, m: 2, d: 23 });
    expect(g[6]).toEqual({ y: 2026, m: 3, d: 1 });
    expect(monthGrid(2027, 2)[0]).toEqual({ y: 2027, m: 2, d: 1 }); // a Monday
  });

  it('moves by months keeping the day where it exists', () => {
    expect(addMonths({ y: 2024, m: 1, d: 31 }, 1)).toEqual({ y: 2024, m: 2, d: 29 });
    expect(addMonths({ y: 2024, m: 1, d: 15 }, -1)).toEqual({ y: 2023, m: 12, d: 15 });
    expect(addMonths({ y: 2024, m: 3, d: 31 }, -13)).toEqual({ y: 2023, m: 2, d: 28 });
  });

  it.each([
    ['2024-02-29', true],
    ['2023-02-29', false],
    ['2024-13-01', false],
    ['2024-1-01', false],
    [' 2024-01-01 ', true],
  ])('parseIsoDate(%s)', (t, ok) => expect(parseIsoDate(t) !== null).toBe(ok));
});
