// Longest texts the forms take. Long enough for real names, notes and ids; short enough that
// a slip of the keyboard or a pasted document cannot end up in a list.
export const LIMITS = {
  name: 100,
  externalId: 64,
  notes: 4000,
  protocolName: 120,
  label: 40,
  readinessNotes: 500,
} as const;

/** The first field over its limit, as a sentence; null when every field fits. */
export function overLimit(fields: { label: string; value: string; max: number }[]): string | null {
  const f = fields.find((x) => x.value.length > x.max);
  return f ? `Shorten ${f.label} to at most ${f.max} characters (it has ${f.value.length}).` : null;
}
