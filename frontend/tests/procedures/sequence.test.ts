import { describe, expect, it } from 'vitest';
import { createRng } from '../../src/procedures/rng';
import { resolveParams } from '../../src/protocols/check';
import {
  defaultParams,
  type ChoiceParams,
  type PeripheralParams,
  type RtParams,
  type VisualFieldParams,
} from '../../src/protocols/schema';
import { generateSequence, sampleForeperiod, visualFieldGrid } from '../../src/procedures/sequence';
import { makeCalibration, pxPerDeg } from '../../src/procedures/calibration';
import { checkFit, fieldOfStage, misfitMessage, plannedSpots } from '../../src/procedures/fit';
import { BUILTIN_PROTOCOLS } from '../../src/protocols/builtins';

describe('seeded sequence', () => {
  it.each(['central_rt', 'peripheral_rt', 'choice_rt', 'visual_field'] as const)(
    '%s: same protocol and seed give the same sequence, another seed another one',
    (type) => {
      const params = defaultParams(type);
      const a = generateSequence(type, params, 12345);
      const b = generateSequence(type, params, 12345);
      const c = generateSequence(type, params, 12346);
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
    const plan = generateSequence('central_rt', p, 7);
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
    const plan = generateSequence('choice_rt', p, 3);
    const left = plan.filter((t) => t.stimulus?.kind === 'left');
    expect(left).toHaveLength(10);
    expect(left.every((t) => t.expected_key === 'f')).toBe(true);
  });

  it('choice refuses a single stimulus kind', () => {
    const p = { ...(defaultParams('choice_rt') as ChoiceParams) };
    p.stimuli = p.stimuli.slice(0, 1);
    expect(() => generateSequence('choice_rt', p, 1)).toThrow(/two to four/);
  });

  it('peripheral: every planned location is shown, catch trials take none away', () => {
    const p = {
      ...(defaultParams('peripheral_rt') as PeripheralParams),
      eccentricities_deg: [15, 30],
      directions_deg: [0, 45, 90, 135, 180, 225, 270, 315],
      trials: 48,
      catch_ratio: 0.1,
    };
    for (const seed of [1, 2, 3, 4, 5, 6, 7, 8]) {
      const main = generateSequence('peripheral_rt', p, seed).filter((t) => !t.practice);
      const shown = main.filter((t) => t.stimulus).map((t) => `${t.stimulus!.x_deg},${t.stimulus!.y_deg}`);
      expect(shown).toHaveLength(43);
      const counts = [...new Set(shown)].map((k) => shown.filter((x) => x === k).length);
      // 43 presentations over 16 locations: each two or three times.
      expect(counts).toHaveLength(16);
      expect(Math.min(...counts)).toBeGreaterThanOrEqual(2);
      expect(Math.max(...counts)).toBeLessThanOrEqual(3);
    }
  });

  it.each([
    ['right', 15, true],
    ['left', -15, true],
    ['both', null, false],
  ] as const)('visual field, %s eye: blind spot on the temporal side, spared by the grid', (eye, x, checked) => {
    const p = defaultParams('visual_field') as VisualFieldParams;
    const grid = visualFieldGrid(p, eye);
    expect(grid.length).toBeGreaterThan(8);
    if (x !== null) expect(grid.some((g) => Math.hypot(g.x_deg - x, g.y_deg - 1.5) < 2.5)).toBe(false);
    const plan = generateSequence('visual_field', p, 11, eye);
    const checks = plan.filter((t) => t.stimulus?.blind_spot_check);
    expect(checks).toHaveLength(checked ? p.blind_spot_checks : 0);
    for (const c of checks) expect([c.stimulus!.x_deg, c.stimulus!.y_deg]).toEqual([x, 1.5]);
    expect(plan.filter((t) => t.is_catch)).toHaveLength(Math.round(grid.length * p.catch_ratio));
    expect(plan.filter((t) => t.stimulus && !t.stimulus.blind_spot_check)).toHaveLength(grid.length);
  });
});

describe('fit of the planned locations', () => {
  // 3.78 px per mm at 57 cm: 37.6 px per degree.
  const cal = makeCalibration(3.78, 570, 'card');
  const built = (name: string) => {
    const p = BUILTIN_PROTOCOLS.find((x) => x.name === name)!;
    return generateSequence(p.test_type, resolveParams(p.test_type, JSON.stringify(p.params)), 1, 'right');
  };

  it('the 30° protocol does not fit a 1280 × 800 window at 57 cm: every location beyond the stage is named', () => {
    const stage = { width_px: 1280, height_px: 800, fullscreen: false };
    const fit = checkFit(plannedSpots(built('Peripheral RT – 30°, eight directions')), stage, cal);
    expect(fit.planned).toBe(16);
    // 640 px is 16.5° to each side, 400 px 10.5° up and down: every 15° location off the
    // horizontal and all of the 30° ones.
    expect(fit.field.half_width_deg).toBeCloseTo(16.54, 1);
    expect(fit.field.half_height_deg).toBeCloseTo(10.52, 1);
    expect(fit.misfits).toHaveLength(14);
    const text = misfitMessage(fit, stage, cal);
    expect(text).toContain('14 of the 16 planned locations do not fit on the screen: ');
    expect(text).toContain('the window, because full screen was not granted (1280 × 800 px)');
    expect(text).toContain('at 57.0 cm');
    // The tallest need is 30° up plus half the 2° stimulus: d × (tan 30° + tan 1°) = 400 px.
    const rad = Math.PI / 180;
    expect(fit.fits_within_mm).toBeCloseTo(400 / 3.78 / (Math.tan(30 * rad) + Math.tan(1 * rad)), 3);
    expect(text).toContain(`Seat the patient at ${(Math.floor(fit.fits_within_mm) / 10).toFixed(1)} cm or closer`);
  });

  it('the same protocol fits when the stage is large enough, and the 24° field fits full HD', () => {
    const big = { width_px: 2600, height_px: 2600, fullscreen: true };
    expect(checkFit(plannedSpots(built('Peripheral RT – 30°, eight directions')), big, cal).misfits).toEqual([]);
    const hd = { width_px: 1920, height_px: 1080, fullscreen: true };
    const field = checkFit(plannedSpots(built('Visual field – 10° central')), hd, cal);
    expect(field.misfits).toEqual([]);
    expect(checkFit(plannedSpots(built('Visual field – 24° screening')), hd, cal).misfits.length).toBeGreaterThan(0);
  });

  it('a refusal names every location that does not fit, or their count and the farthest', () => {
    const stage = { width_px: 400, height_px: 400, fullscreen: true };
    const row = (n: number) => Array.from({ length: n }, (_, i) => ({ x_deg: 10 + i, y_deg: -2, size_deg: 1 }));
    const ten = checkFit(row(10), stage, cal);
    expect(misfitMessage(ten, stage, cal)).toContain(
      '10 of the 10 planned locations do not fit on the screen: ' +
        '(10°, 2°), (11°, 2°), (12°, 2°), (13°, 2°), (14°, 2°), (15°, 2°), (16°, 2°), (17°, 2°), (18°, 2°), (19°, 2°). ',
    );
    const many = checkFit([...row(30), { x_deg: -3, y_deg: 35, size_deg: 1 }], stage, cal);
    const text = misfitMessage(many, stage, cal);
    expect(text).toContain(
      '31 of the 31 planned locations do not fit on the screen; the farthest is (39°, 2°), 39.1° from fixation. ',
    );
    expect(text).not.toContain('more');
  });

  it('a stimulus counts with its size: its edge must stay on the stage', () => {
    const stage = { width_px: 400, height_px: 400, fullscreen: true };
    const at = (x: number, size: number) =>
      checkFit([{ x_deg: x, y_deg: 0, size_deg: size }], stage, makeCalibration(4, 572.96, 'card'));
    // 40 px per degree: the stage reaches 5° to each side.
    expect(at(3.9, 2).misfits).toHaveLength(0);
    expect(at(4.5, 2).misfits).toHaveLength(1);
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
    [
      'choice_rt',
      '{"stimuli": [{"kind": "a", "color": "#fff", "shape": "circle", "key": 6}]}',
      /Stimuli must hold at least 2/,
    ],
    [
      'choice_rt',
      '{"stimuli": [{"kind": "a", "color": "#fff", "shape": "circle", "key": 6}, {"kind": "b", "color": "#fff", "shape": "circle", "key": "j"}]}',
      /Stimulus 1 key must be a text/,
    ],
    ['visual_field', '{"interstimulus": {"min_ms": null}}', /Interval between stimuli minimum must be given/],
  ])('%s %s is refused with a clear reason', (type, json, message) => {
    expect(() => resolveParams(type, json)).toThrow(message);
  });

  it('negative directions are allowed; the blind spot is a distance, its side follows the eye', () => {
    expect(() => resolveParams('peripheral_rt', '{"directions_deg": [-90, 90]}')).not.toThrow();
    expect(() => resolveParams('visual_field', '{"blind_spot_deg": -15}')).toThrow(/the side follows the tested eye/);
  });

  it.each(BUILTIN_PROTOCOLS.map((p) => [p.name, p] as const))(
    'built-in %s is read with every value it names',
    (_n, p) => {
      const params = resolveParams(p.test_type, JSON.stringify(p.params)) as unknown as Record<string, unknown>;
      const known = defaultParams(p.test_type) as unknown as Record<string, unknown>;
      for (const [k, v] of Object.entries(p.params)) {
        expect(known, `${k} is not a parameter of ${p.test_type}`).toHaveProperty(k);
        expect(params[k]).toEqual(v);
      }
      expect(generateSequence(p.test_type, params as never, 1).filter((t) => !t.practice).length).toBeGreaterThan(0);
    },
  );

  it('pixels per degree follow from size and distance', () => {
    // 57.3 cm away, one degree is almost exactly 1 cm.
    expect(pxPerDeg(4, 572.96)).toBeCloseTo(40, 1);
    const cal = makeCalibration(4, 572.96, 'card');
    // The stage reaches the angle at which its edge is seen: atan(200 mm / 573 mm), not 800 px / 40.
    const f = fieldOfStage({ width_px: 1600, height_px: 900, fullscreen: true }, cal);
    expect(f.half_width_deg).toBeCloseTo((Math.atan(200 / 572.96) * 180) / Math.PI, 6);
    expect(f.half_width_deg).toBeCloseTo(19.24, 2);
    expect(f.half_height_deg).toBeCloseTo(11.11, 2);
    expect(() => makeCalibration(0, 500, 'card')).toThrow();
  });
});
