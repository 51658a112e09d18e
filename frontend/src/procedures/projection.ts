// How degrees of visual angle become places on a flat screen. A location E degrees from
// fixation lies where the eye sees it at E degrees: viewing distance × tan(E) from fixation along
// its meridian; a stimulus of S degrees spans 2 × distance × tan(S/2). Sessions drawn before this
// used one fixed number of pixels per degree ("linear"), which is kept with them as such.
import { parseCalibration, type Calibration } from './calibration';

type Projection = 'tangent' | 'linear';

/** How every run draws now; stored with each session's calibration. */
export const PROJECTION: Projection = 'tangent';

const rad = (deg: number) => (deg * Math.PI) / 180;
const deg = (r: number) => (r * 180) / Math.PI;

interface ScreenSpot {
  /** From fixation, in CSS pixels; y grows downwards as the degrees do. */
  x_px: number;
  y_px: number;
  /** Half the stimulus's width. */
  r_px: number;
}

/** Where a stimulus at (x°, y°) of `size` degrees is drawn, relative to fixation. */
export function onScreen(
  xDeg: number,
  yDeg: number,
  sizeDeg: number,
  cal: Calibration,
  projection: Projection = PROJECTION,
): ScreenSpot {
  if (projection === 'linear') {
    const ppd = cal.px_per_deg;
    return { x_px: xDeg * ppd, y_px: yDeg * ppd, r_px: (sizeDeg * ppd) / 2 };
  }
  const mmToPx = cal.viewing_distance_mm * cal.px_per_mm;
  const ecc = Math.hypot(xDeg, yDeg);
  // Past 90° no point of the screen is seen at that angle: such a spot lies beyond any edge.
  const reach = ecc >= 90 ? Infinity : mmToPx * Math.tan(rad(ecc));
  const along = ecc === 0 ? 0 : reach / ecc;
  return {
    x_px: xDeg * along,
    y_px: yDeg * along,
    r_px: sizeDeg >= 180 ? Infinity : mmToPx * Math.tan(rad(sizeDeg / 2)),
  };
}

/** The visual angle at which a point `px` CSS pixels from fixation is seen. */
export function angleOf(px: number, cal: Calibration): number {
  return deg(Math.atan(px / cal.px_per_mm / cal.viewing_distance_mm));
}

/** Which projection a stored calibration was drawn with: none named is the older, linear one. */
export function storedProjection(calibration: unknown): Projection {
  const p =
    calibration && typeof calibration === 'object' ? (calibration as Record<string, unknown>).projection : undefined;
  return p === 'tangent' ? 'tangent' : 'linear';
}

/** The farthest any stimulus of the trials lay from fixation, in stored degrees. */
export function outermostDeg(stimJsons: readonly string[]): number {
  let out = 0;
  for (const text of stimJsons) {
    try {
      const s = JSON.parse(text) as { x_deg?: unknown; y_deg?: unknown } | null;
      if (s && typeof s.x_deg === 'number' && typeof s.y_deg === 'number')
        out = Math.max(out, Math.hypot(s.x_deg, s.y_deg));
    } catch {
      /* a stimulus that cannot be read places nothing */
    }
  }
  return out;
}

const one = (v: number) => `${Number(v.toFixed(1))}°`;

/**
 * How a stored session placed its stimuli, in words. A session drawn at a fixed scale keeps its
 * stored degrees; the line says how far out its outermost location really was seen.
 */
export function drawnAs(calibrationJson: string | null, outerDeg: number): string {
  let raw: unknown = null;
  try {
    raw = calibrationJson ? JSON.parse(calibrationJson) : null;
  } catch {
    raw = null;
  }
  const cal = parseCalibration(calibrationJson);
  if (!cal) return 'not recorded';
  if (storedProjection(raw) === 'tangent') return 'true visual angle';
  const scale = `a fixed ${cal.px_per_deg.toFixed(1)} px per degree, as sessions before true visual angle were drawn`;
  if (!(outerDeg > 0)) return scale;
  const seen = angleOf(outerDeg * cal.px_per_deg, cal);
  return `${scale}: the outermost location, stored as ${one(outerDeg)}, was seen at ${one(seen)} at ${(cal.viewing_distance_mm / 10).toFixed(1)} cm`;
}
