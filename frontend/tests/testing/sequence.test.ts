import { describe, expect, it } from 'vitest';
import { createRng } from '../../src/testing/rng';
import { defaultParams, resolveParams, type ChoiceParams, type RtParams, type VisualFieldParams } from '../../src/testing/params';
import { generateSequence, sampleForeperiod, visualFieldGrid } from '../../src/testing/sequence';
import { fieldOf, makeCalibration, pxPerDeg } from '../../src/testing/calibration';
import { BUILTIN_PROTOCOLS } from '../../src/protocols/builtins';

const wide = { half_width_deg: 40, half_height_deg: 30 };

describe('seeded sequence', () => {
  it.each(['central_rt', 'peripheral_rt', 'choice_rt', 'visual_field'] as const)(
    '%s: same protocol and seed give the same sequence, another seed another one',
    (type) => {
      const params = defaultParams(type);
      const a = generateSequence(type, params, 12345, wide);
      const b = generateSequence(type, params, 12345, wide);
      const c = generateSequence(type, params, 12346, wide);
      expect(a).toEqual(b);
      expect(a).not.toEqual(c);
    },
  );

  it('accepts seeds beyond 2^53 and negative ones without losing reproducibility', () => {
    const x = createRng(-9223372036854775808n);
    const y = createRng(-9223372036854775808n);
    expect([x.next(), x.next()]).toEqual([y.next(), y.next()]);
    expect(createRng(2 ** 53 + 2).next()).not.toEqual(createRng(2 ** 53).next());
  });

  it('central: practice first, then the stored trials with the catch share', () => {
    const p = { ...(defaultParams('central_rt') as RtParams), trials: 40, practice_trials: 3, catch_ratio: 0.25 };
    const plan = generateSequence('central_rt', p, 7, wide);
    expect(plan.filter((t) => t.practice)).toHaveLength(3);
    const main = plan.filter((t) => !t.practice);
    expect(main.map((t) => t.index)).toEqual([...Array(40).keys()]);
    expect(main.filter((t) => t.is_catch)).toHaveLength(10);
    expect(main.every((t) => (t.stimulus === null) === t.is_catch)).toBe(true);
    expect(plan.filter((t) => t.practice).some((t) => t.is_catch)).toBe(false);
  });

  it('foreperiods stay inside their bounds for both distributions', () => {
    const rng = createRng(99);
    for (const dist of ['uniform', 'exponential'] as const) {
      for (let i = 0; i < 500; i++) {
        const v = sampleForeperiod(rng, { dist, min_ms: 800, max_ms: 2500, mean_ms: 600 });
        expect(v).toBeGreaterThanOrEqual(800);
        expect(v).toBeLessThanOrEqual(2500);
      }
    }
  });

  it('choice: every kind equally often, with its key', () => {
    const p = { ...(defaultParams('choice_rt') as ChoiceParams), trials: 20, practice_trials: 0 };
    const plan = generateSequence('choice_rt', p, 3, wide);
    const left = plan.filter((t) => t.stimulus?.kind === 'left');
    expect(left).toHaveLength(10);
    expect(left.every((t) => t.expected_key === 'f')).toBe(true);
  });

  it('choice refuses a single stimulus kind', () => {
    const p = { ...(defaultParams('choice_rt') as ChoiceParams) };
    p.stimuli = p.stimuli.slice(0, 1);
    expect(() => generateSequence('choice_rt', p, 1, wide)).toThrow(/two to four/);
  });

  it('peripheral: only locations that fit the screen', () => {
    const plan = generateSequence('peripheral_rt', defaultParams('peripheral_rt'), 5, { half_width_deg: 25, half_height_deg: 12 });
    const shown = plan.filter((t) => t.stimulus);
    expect(shown.length).toBeGreaterThan(0);
    expect(shown.every((t) => Math.abs(t.stimulus!.y_deg) <= 12 && Math.abs(t.stimulus!.x_deg) <= 25)).toBe(true);
  });

  it('visual field: grid inside the field, blind spot spared, checks and catches added', () => {
    const p = defaultParams('visual_field') as VisualFieldParams;
    const field = { half_width_deg: 20, half_height_deg: 14 };
    const grid = visualFieldGrid(p, field);
    expect(grid.length).toBeGreaterThan(8);
    expect(grid.every((g) => Math.abs(g.x_deg) <= 20 && Math.abs(g.y_deg) <= 14)).toBe(true);
    expect(grid.some((g) => Math.hypot(g.x_deg - p.blind_spot_deg, g.y_deg - 1.5) < 2.5)).toBe(false);
    const plan = generateSequence('visual_field', p, 11, field);
    expect(plan.filter((t) => t.stimulus?.blind_spot_check)).toHaveLength(p.blind_spot_checks);
    expect(plan.filter((t) => t.is_catch)).toHaveLength(Math.round(grid.length * p.catch_ratio));
  });

  it('visual field: no blind-spot checks when the blind spot lies off the screen', () => {
    const p = defaultParams('visual_field') as VisualFieldParams;
    const plan = generateSequence('visual_field', p, 11, { half_width_deg: 12, half_height_deg: 9 });
    expect(plan.length).toBeGreaterThan(0);
    expect(plan.some((t) => t.stimulus?.blind_spot_check)).toBe(false);
  });
});

describe('parameters and calibration', () => {
  it('fills what a protocol leaves out and refuses unknown types and bad JSON', () => {
    const p = resolveParams('central_rt', '{"trials": 5, "foreperiod": {"max_ms": 2000}}') as RtParams;
    expect(p.trials).toBe(5);
    expect(p.foreperiod).toEqual({ dist: 'uniform', min_ms: 1000, max_ms: 2000 });
    expect(() => resolveParams('memory', '{}')).toThrow(/unknown test type/);
    expect(() => resolveParams('central_rt', '{')).toThrow(/not valid JSON/);
  });

  it.each([
    ['central_rt', '{"trials": "5"}', /Trials must be a whole number/],
    ['central_rt', '{"trials": 2.5}', /Trials must be a whole number from 1/],
    ['central_rt', '{"practice_trials": -1}', /Practice trials must be a whole number from 0/],
    ['central_rt', '{"catch_ratio": 1.5}', /Catch ratio must be from 0 up to but not including 1/],
    ['central_rt', '{"foreperiod": 800}', /Foreperiod must be a group/],
    ['central_rt', '{"foreperiod": {"dist": "exponential", "mean_ms": "x"}}', /Foreperiod mean must be a number/],
    ['central_rt', '{"response_keys": " "}', /Response keys must be a list/],
    ['peripheral_rt', '{"eccentricities_deg": [10, "20"]}', /Eccentricity 2 must be a number/],
    ['choice_rt', '{"stimuli": [{"kind": "a", "color": "#fff", "shape": "circle", "key": 6}]}', /Stimuli must hold at least 2/],
    ['choice_rt', '{"stimuli": [{"kind": "a", "color": "#fff", "shape": "circle", "key": 6}, {"kind": "b", "color": "#fff", "shape": "circle", "key": "j"}]}', /Stimulus 1 key must be a text/],
    ['visual_field', '{"interstimulus": {"min_ms": null}}', /Interval between stimuli minimum must be given/],
  ])('%s %s is refused with a clear reason', (type, json, message) => {
    expect(() => resolveParams(type, json)).toThrow(message);
  });

  it('negative directions are allowed; the blind spot is a distance, its side follows the eye', () => {
    expect(() => resolveParams('peripheral_rt', '{"directions_deg": [-90, 90]}')).not.toThrow();
    expect(() => resolveParams('visual_field', '{"blind_spot_deg": -15}')).toThrow(/the side follows the tested eye/);
  });

  it.each(BUILTIN_PROTOCOLS.map((p) => [p.name, p] as const))('built-in %s is read with every value it names', (_n, p) => {
    const params = resolveParams(p.test_type, JSON.stringify(p.params)) as unknown as Record<string, unknown>;
    const known = defaultParams(p.test_type) as unknown as Record<string, unknown>;
    for (const [k, v] of Object.entries(p.params)) {
      expect(known, `${k} is not a parameter of ${p.test_type}`).toHaveProperty(k);
      expect(params[k]).toEqual(v);
    }
    expect(generateSequence(p.test_type, params as never, 1, wide).filter((t) => !t.practice).length).toBeGreaterThan(0);
  });

  it('pixels per degree follow from size and distance', () => {
    // 57.3 cm away, one degree is almost exactly 1 cm.
    expect(pxPerDeg(4, 572.96)).toBeCloseTo(40, 1);
    const cal = makeCalibration(4, 572.96, 'card');
    const f = fieldOf(1600, 900, cal, 0);
    expect(f.half_width_deg).toBeGreaterThan(19);
    expect(f.half_width_deg).toBeLessThan(20);
    expect(() => makeCalibration(0, 500, 'card')).toThrow();
  });
});
