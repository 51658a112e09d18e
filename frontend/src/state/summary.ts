// Recomputes a session's summary from its stored trials with the run's own scorer. Keys the
// scorer does not own (the run's interruptions and timing, for instance) are kept.
import type { Trial } from '../api/types';
import { parseJsonObject } from '../format';
import type { Eye } from '../procedures/eye';
import { scoreStored, summarize as score } from '../procedures/scoring';
import type { TestType } from '../api/types';

export function summarize(
  testType: string,
  trials: Trial[],
  previousJson: string | null,
  eye?: Eye,
): Record<string, unknown> {
  return { ...(parseJsonObject(previousJson) ?? {}), ...score(testType as TestType, scoreStored(trials), eye) };
}
