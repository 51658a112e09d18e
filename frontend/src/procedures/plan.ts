// A stored session's own plan of scored trials, drawn again from its protocol, seed and eye: what
// the run set out to present, against which what it did present is read.
import { isTestType, type Session } from '../api/types';
import { withDefaults } from '../protocols/schema';
import { sessionEye } from './eye';
import type { LocationResult } from './scoring';
import { generateSequence, type TrialPlan } from './sequence';

/** The scored trials the session planned; null when its plan cannot be drawn again. */
export function plannedTrials(
  session: Pick<Session, 'test_type' | 'protocol_snapshot_json' | 'rng_seed' | 'environment_json'>,
): TrialPlan[] | null {
  if (!isTestType(session.test_type)) return null;
  try {
    const snapshot: unknown = JSON.parse(session.protocol_snapshot_json);
    const params = snapshot && typeof snapshot === 'object' ? (snapshot as { params?: unknown }).params : undefined;
    return generateSequence(
      session.test_type,
      withDefaults(session.test_type, params),
      session.rng_seed,
      sessionEye(session) ?? 'right',
    ).filter((p) => !p.practice);
  } catch {
    return null;
  }
}

export interface FieldCoverage {
  /** Planned field locations (blind-spot checks aside) and how many of them were presented. */
  planned: number;
  tested: number;
}

/** How many of a field's planned locations were tested; null when the plan is not known. */
export function fieldCoverage(
  session: Parameters<typeof plannedTrials>[0],
  locations: LocationResult[],
): FieldCoverage | null {
  const plans = plannedTrials(session);
  if (!plans) return null;
  const key = (x: number, y: number) => `${x},${y}`;
  const planned = new Set(
    plans.flatMap((p) => (p.stimulus && !p.stimulus.blind_spot_check ? [key(p.stimulus.x_deg, p.stimulus.y_deg)] : [])),
  );
  if (planned.size === 0) return null;
  const tested = locations.filter((l) => l.presented > 0 && planned.has(key(l.x_deg, l.y_deg))).length;
  return { planned: planned.size, tested };
}

/** "47 of the 51 planned locations were never tested", or null when every one was. */
export function untestedText(c: FieldCoverage | null): string | null {
  if (!c || c.tested >= c.planned) return null;
  const never = c.planned - c.tested;
  return `${never} of the ${c.planned} planned locations ${never === 1 ? 'was' : 'were'} never tested`;
}
