// The patient list as the page shows it: archived ones left out unless asked for, sorted, searched.
import type { Patient } from '../api/types';
import { orderBy } from '../order';
import { matchesWords, queryWords } from '../search';
import { patientIndex } from './records';

export type PatientSort = { key: 'name' | 'external' | 'dob'; desc: boolean };
export const BY_NAME: PatientSort = { key: 'name', desc: false };

/** The patients to show, in order; the list comes ordered by last and first name. */
export function visiblePatients(all: Patient[], includeArchived: boolean, query: string, sort: PatientSort): Patient[] {
  const listed = includeArchived ? all : all.filter((p) => !p.archived);
  const sorted =
    sort.key === 'name'
      ? sort.desc
        ? [...listed].reverse()
        : listed
      : orderBy(listed, (p) => (sort.key === 'external' ? p.external_id : p.dob), sort.desc);
  const words = queryWords(query);
  if (words.length === 0) return sorted;
  const hay = patientIndex(all).hay;
  return sorted.filter((p) => matchesWords(hay.get(p.id) ?? '', words));
}
