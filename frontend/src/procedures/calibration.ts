// Screen geometry: how many CSS pixels make one degree of visual angle at the viewing distance.

export interface Calibration {
  /** CSS pixels per millimetre, found by matching an on-screen shape to a card or ruler. */
  px_per_mm: number;
  viewing_distance_mm: number;
  px_per_deg: number;
  /** How it was measured, e.g. "card" or "ruler". */
  method: string;
  calibrated_at: string;
}

/** The width of an ID-1 card (credit card), the usual thing to hold against the screen. */
export const CARD_WIDTH_MM = 85.6;

export function pxPerDeg(pxPerMm: number, distanceMm: number): number {
  // One degree centred on the line of sight.
  return 2 * distanceMm * Math.tan(Math.PI / 360) * pxPerMm;
}

export function makeCalibration(pxPerMm: number, distanceMm: number, method: string, now = new Date()): Calibration {
  if (!(pxPerMm > 0) || !(distanceMm > 0)) throw new Error('calibration needs a positive size and distance');
  return {
    px_per_mm: pxPerMm,
    viewing_distance_mm: distanceMm,
    px_per_deg: pxPerDeg(pxPerMm, distanceMm),
    method,
    calibrated_at: now.toISOString(),
  };
}

/** A stored calibration, or null when it is missing or unusable. */
export function parseCalibration(json: string | null): Calibration | null {
  if (!json) return null;
  try {
    const c = JSON.parse(json) as Partial<Calibration>;
    if (typeof c.px_per_mm !== 'number' || typeof c.viewing_distance_mm !== 'number') return null;
    if (!(c.px_per_mm > 0) || !(c.viewing_distance_mm > 0)) return null;
    return makeCalibration(
      c.px_per_mm,
      c.viewing_distance_mm,
      c.method ?? 'unknown',
      new Date(c.calibrated_at ?? Date.now()),
    );
  } catch {
    return null;
  }
}
