// A session as one self-describing JSON document. The stored *_json texts are kept as texts so
// the export holds exactly what the data file holds.
import type { Patient, SessionWithTrials } from '../api/types';

const EXPORT_FORMAT = 'tessellane-session';
const EXPORT_VERSION = 1;

export function sessionJson(s: SessionWithTrials, patient?: Patient | null, exportedAt = new Date()): string {
  const { trials, ...session } = s;
  const doc = {
    format: EXPORT_FORMAT,
    version: EXPORT_VERSION,
    exported_at: exportedAt.toISOString(),
    patient: patient ?? null,
    session,
    trials,
  };
  return JSON.stringify(doc, null, 2) + '\n';
}
