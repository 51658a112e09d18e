// How a tested field is laid out for reading: ring spacing, the state of each location and
// which side is nasal. Shared by the field map on screen and the printed report.
import { temporalSign, type Eye } from './eye';
import type { LocationResult } from './scoring';

/** Ring spacing of a field map: at most five rings out to the outermost location. */
export function ringStep(reach: number): number {
  for (const step of [2, 5, 10, 15, 20, 30]) if (reach / step <= 5) return step;
  return 45;
}

export type LocationState = 'seen' | 'partly' | 'missed';

export function locationState(l: LocationResult): LocationState {
  return l.presented > 0 && l.seen === l.presented ? 'seen' : l.seen === 0 ? 'missed' : 'partly';
}

/** Which side of the map is nasal and which temporal, as the patient sees it; left and right with both eyes. */
export function mapSides(eye: Eye | null): { left: string; right: string } {
  const side = eye ? temporalSign(eye) : 0;
  if (side === 0) return { left: 'left', right: 'right' };
  return side > 0 ? { left: 'nasal', right: 'temporal' } : { left: 'temporal', right: 'nasal' };
}
