import { describe, expect, it } from 'vitest';
import { birthDateProblem, clampDate } from '../../src/components/calendar';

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
