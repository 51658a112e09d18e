import { describe, expect, it } from 'vitest';
import { makeCalibration } from '../../src/procedures/calibration';
import { checkFit } from '../../src/procedures/fit';
import { angleOf, drawnAs, onScreen, outermostDeg, storedProjection } from '../../src/procedures/projection';

const rad = (d: number) => (d * Math.PI) / 180;
const PX_PER_MM = 3.78;

describe('true visual angle', () => {
  const cases = [190, 450, 570].flatMap((mm) => [5, 10, 15, 20, 24, 27, 30].map((e) => [mm, e] as const));
  it.each(cases)('at %i mm a location %i° out is drawn at distance × tan(E), on every meridian', (mm, ecc) => {
    const cal = makeCalibration(PX_PER_MM, mm, 'card');
    const want = mm * Math.tan(rad(ecc)) * PX_PER_MM;
    for (const dir of [0, 45, 90, 135, 180, 225, 270, 330]) {
      const p = onScreen(ecc * Math.cos(rad(dir)), ecc * Math.sin(rad(dir)), 0.43, cal);
      expect(Math.abs(Math.hypot(p.x_px, p.y_px) - want)).toBeLessThan(0.5);
      // Along its own meridian: the direction on the screen is the planned one.
      expect(Math.abs(Math.atan2(p.y_px, p.x_px) - Math.atan2(Math.sin(rad(dir)), Math.cos(rad(dir))))).toBeLessThan(
        1e-9,
      );
      expect(angleOf(Math.hypot(p.x_px, p.y_px), cal)).toBeCloseTo(ecc, 6);
    }
  });

  it('a stimulus of S° spans 2 × distance × tan(S/2)', () => {
    for (const [mm, size] of [
      [190, 1.5],
      [450, 0.43],
      [570, 10],
    ] as const) {
      const p = onScreen(20, 0, size, makeCalibration(PX_PER_MM, mm, 'card'));
      expect(Math.abs(2 * p.r_px - 2 * mm * Math.tan(rad(size / 2)) * PX_PER_MM)).toBeLessThan(0.5);
    }
  });

  it('at 19 cm a 30° location lies 109.7 mm out, not the 99.5 mm a fixed scale gave', () => {
    const cal = makeCalibration(PX_PER_MM, 190, 'card');
    expect(onScreen(30, 0, 1, cal).x_px / PX_PER_MM).toBeCloseTo(109.7, 1);
    expect(onScreen(30, 0, 1, cal, 'linear').x_px / PX_PER_MM).toBeCloseTo(99.5, 1);
  });

  it('the fit check and its seating advice measure the same places', () => {
    const cal = makeCalibration(PX_PER_MM, 570, 'card');
    const half = onScreen(25, 0, 1, cal);
    const edge = Math.ceil(half.x_px + half.r_px);
    const stage = (w: number) => ({ width_px: 2 * w, height_px: 2000, fullscreen: true });
    expect(checkFit([{ x_deg: 25, y_deg: 0, size_deg: 1 }], stage(edge), cal).misfits).toHaveLength(0);
    const tight = checkFit([{ x_deg: 25, y_deg: 0, size_deg: 1 }], stage(edge - 2), cal);
    expect(tight.misfits).toHaveLength(1);
    // At the advised distance the location just fits.
    const closer = makeCalibration(PX_PER_MM, tight.fits_within_mm, 'card');
    const there = onScreen(25, 0, 1, closer);
    expect(there.x_px + there.r_px).toBeCloseTo(edge - 2, 6);
    expect(checkFit([{ x_deg: 25, y_deg: 0, size_deg: 1 }], stage(edge - 2), closer).misfits).toHaveLength(0);
    expect(tight.field.half_width_deg).toBeCloseTo(angleOf(edge - 2, cal), 9);
  });

  it('a session names how it was drawn; one stored before names none and was drawn at a fixed scale', () => {
    expect(storedProjection({ px_per_mm: 4, projection: 'tangent' })).toBe('tangent');
    expect(storedProjection({ px_per_mm: 4 })).toBe('linear');
    expect(storedProjection(null)).toBe('linear');
  });

  it('an older session is read as it was drawn: its stored degrees, and how far out they really were', () => {
    const old = JSON.stringify({ px_per_mm: 3.78, viewing_distance_mm: 190, px_per_deg: 12.5, method: 'card' });
    const stims = [JSON.stringify({ x_deg: 30, y_deg: 0 }), JSON.stringify({ x_deg: 0, y_deg: -24 }), 'null', '{'];
    expect(outermostDeg(stims)).toBe(30);
    expect(drawnAs(old, 30)).toBe(
      'a fixed 12.5 px per degree, as sessions before true visual angle were drawn: ' +
        'the outermost location, stored as 30°, was seen at 27.6° at 19.0 cm',
    );
    expect(drawnAs(old, 24)).toContain('stored as 24°, was seen at 22.7°');
    expect(drawnAs(old, 0)).toBe('a fixed 12.5 px per degree, as sessions before true visual angle were drawn');
    expect(drawnAs(JSON.stringify({ px_per_mm: 3.78, viewing_distance_mm: 190, projection: 'tangent' }), 30)).toBe(
      'true visual angle',
    );
    expect(drawnAs('{}', 30)).toBe('not recorded');
  });
});
