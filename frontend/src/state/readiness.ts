// The readiness check before a test: every item starts unanswered and must be answered (yes,
// no, or that it was not asked) before the run; only the answers given are stored.

export type Answer = 'yes' | 'no' | 'not_asked';
export type FatigueAnswer = '1' | '2' | '3' | '4' | '5' | 'not_asked';

export const READINESS_ITEMS = [
  { key: 'slept_well', label: 'Slept well last night' },
  { key: 'correction_worn', label: 'Glasses or other correction worn' },
  { key: 'medication', label: 'Medication in the last hours' },
  { key: 'alcohol', label: 'Alcohol in the last hours' },
  { key: 'caffeine', label: 'Caffeine in the last hours' },
] as const;

export type ReadinessKey = (typeof READINESS_ITEMS)[number]['key'];

interface ReadinessAnswers {
  items: Partial<Record<ReadinessKey, Answer>>;
  fatigue: FatigueAnswer | null;
  notes: string;
}

export const FATIGUE_LABEL = 'Fatigue (1 rested – 5 exhausted)';

export function freshReadiness(): ReadinessAnswers {
  return { items: {}, fatigue: null, notes: '' };
}

/** The labels of the items still without an answer, in the order they are shown. */
export function unanswered(a: ReadinessAnswers): string[] {
  const out: string[] = READINESS_ITEMS.filter((i) => !a.items[i.key]).map((i) => i.label);
  if (a.fatigue === null) out.push('Fatigue');
  return out;
}

/** What readiness_json stores: yes and no as true and false, the items not asked by name. */
export function readinessRecord(a: ReadinessAnswers, now = new Date()): Record<string, unknown> {
  const missing = unanswered(a);
  if (missing.length) throw new Error(`answer every readiness item first: ${missing.join(', ')}`);
  const out: Record<string, unknown> = {};
  const notAsked: string[] = [];
  for (const { key } of READINESS_ITEMS) {
    const v = a.items[key];
    if (v === 'not_asked') notAsked.push(key);
    else out[key] = v === 'yes';
  }
  if (a.fatigue === 'not_asked') notAsked.push('fatigue');
  else out.fatigue = Number(a.fatigue);
  out.not_asked = notAsked;
  out.notes = a.notes.trim();
  out.checked_at = now.toISOString();
  return out;
}
