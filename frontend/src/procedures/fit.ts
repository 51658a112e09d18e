// Whether every planned location of a run fits the stage it runs on, measured where the engine
// draws it: a location fits when the whole stimulus lies inside the stage.
import type { Calibration } from './calibration';
import { angleOf, onScreen } from './projection';
import type { Field, TrialPlan } from './sequence';

/** The drawing area of a run as it really was. */
export interface Stage {
  width_px: number;
  height_px: number;
  /** False when the run uses the window because full screen was not granted. */
  fullscreen: boolean;
}

interface Spot {
  x_deg: number;
  y_deg: number;
  size_deg: number;
}

interface Fit {
  /** What the stage reaches from fixation, in degrees; stored with the session. */
  field: Field;
  misfits: Spot[];
  planned: number;
  /** The longest viewing distance at which every location fits, in millimetres. */
  fits_within_mm: number;
}

/** Every distinct stimulus location of the plans, top row first, left to right. */
export function plannedSpots(plans: TrialPlan[]): Spot[] {
  const out = new Map<string, Spot>();
  for (const p of plans) {
    const s = p.stimulus;
    if (!s) continue;
    const key = `${s.x_deg},${s.y_deg},${s.size_deg}`;
    if (!out.has(key)) out.set(key, { x_deg: s.x_deg, y_deg: s.y_deg, size_deg: s.size_deg });
  }
  return [...out.values()].sort((a, b) => a.y_deg - b.y_deg || a.x_deg - b.x_deg);
}

export function fieldOfStage(stage: Stage, cal: Calibration): Field {
  return { half_width_deg: angleOf(stage.width_px / 2, cal), half_height_deg: angleOf(stage.height_px / 2, cal) };
}

export function checkFit(spots: Spot[], stage: Stage, cal: Calibration): Fit {
  const field = fieldOfStage(stage, cal);
  const misfits: Spot[] = [];
  // Every on-screen distance grows in step with the viewing distance, so every reach scales with it.
  let scale = Infinity;
  const halfW = stage.width_px / 2;
  const halfH = stage.height_px / 2;
  for (const s of spots) {
    const p = onScreen(s.x_deg, s.y_deg, s.size_deg, cal);
    const across = Math.abs(p.x_px) + p.r_px;
    const upDown = Math.abs(p.y_px) + p.r_px;
    if (across > halfW + 1e-6 || upDown > halfH + 1e-6) misfits.push(s);
    if (across > 0) scale = Math.min(scale, halfW / across);
    if (upDown > 0) scale = Math.min(scale, halfH / upDown);
  }
  return { field, misfits, planned: spots.length, fits_within_mm: cal.viewing_distance_mm * scale };
}

const deg = (v: number) => `${Number(v.toFixed(1))}°`.replace('-', '−');

/** Up to this many locations that do not fit are named one by one. */
const MISFITS_NAMED = 20;

/** What the user reads when a run cannot start: which locations, what the stage gives, what would help. */
export function misfitMessage(fit: Fit, stage: Stage, cal: Calibration): string {
  const at = (s: Spot) => `(${deg(s.x_deg)}, ${deg(-s.y_deg)})`;
  // Every one by name while the list stays readable; past that, the farthest tells what is needed.
  const farthest = fit.misfits.reduce(
    (a, b) => (Math.hypot(b.x_deg, b.y_deg) > Math.hypot(a.x_deg, a.y_deg) ? b : a),
    fit.misfits[0],
  );
  const which =
    fit.misfits.length <= MISFITS_NAMED
      ? `: ${fit.misfits.map(at).join(', ')}`
      : `; the farthest is ${at(farthest)}, ${deg(Math.hypot(farthest.x_deg, farthest.y_deg))} from fixation`;
  const where = stage.fullscreen ? 'the full screen' : 'the window, because full screen was not granted';
  const cm = (mm: number) => `${(mm / 10).toFixed(1)} cm`;
  const closer =
    fit.fits_within_mm >= 100
      ? `Seat the patient at ${cm(Math.floor(fit.fits_within_mm))} or closer (and measure again with that distance), or use a larger screen.`
      : 'Use a larger screen.';
  return (
    `${fit.misfits.length} of the ${fit.planned} planned locations do not fit on the screen${which}. ` +
    `The test would run in ${where} (${stage.width_px} × ${stage.height_px} px), which reaches ${deg(fit.field.half_width_deg)} to each side ` +
    `and ${deg(fit.field.half_height_deg)} up and down at ${cm(cal.viewing_distance_mm)}. ${closer} No location is left out of a run.`
  );
}
