// The eye a peripheral or visual-field test is run with. The session keeps it in its
// environment_json (key "eye"): the blind spot, the nasal and temporal sides of the field map
// and the choice of sessions to compare with all follow from it.

export type Eye = 'right' | 'left' | 'both';

export const EYES: { value: Eye; label: string }[] = [
  { value: 'right', label: 'Right' },
  { value: 'left', label: 'Left' },
  { value: 'both', label: 'Both' },
];

function isEye(v: unknown): v is Eye {
  return v === 'right' || v === 'left' || v === 'both';
}

/** Tests whose locations lie off fixation, where it matters which eye sees them. */
export function needsEye(testType: string): boolean {
  return testType === 'peripheral_rt' || testType === 'visual_field';
}

export function eyeLabel(eye: Eye | null): string {
  return eye === 'right' ? 'right eye' : eye === 'left' ? 'left eye' : eye === 'both' ? 'both eyes' : '—';
}

/**
 * The side of the screen that is temporal for the tested eye, as the sign of x (screen x grows
 * to the right, as the patient sees it): right for the right eye, left for the left eye; 0 when
 * both eyes look.
 */
export function temporalSign(eye: Eye): 1 | -1 | 0 {
  return eye === 'right' ? 1 : eye === 'left' ? -1 : 0;
}

/** The blind spot of the tested eye, about 1.5° below the horizontal; none with both eyes open. */
export function blindSpotAt(eye: Eye, distanceDeg: number): { x_deg: number; y_deg: number } | null {
  const side = temporalSign(eye);
  return side === 0 ? null : { x_deg: side * distanceDeg, y_deg: 1.5 };
}

/** The eye stored with a session, or null for a session that has none (older ones, central tests). */
export function sessionEye(s: { environment_json: string | null }): Eye | null {
  if (!s.environment_json) return null;
  try {
    const v: unknown = JSON.parse(s.environment_json);
    const eye = v && typeof v === 'object' ? (v as Record<string, unknown>).eye : undefined;
    return isEye(eye) ? eye : null;
  } catch {
    return null;
  }
}
