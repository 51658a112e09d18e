import { useMemo, useState } from 'preact/hooks';
import { listPatients } from '../api/commands';
import type { Patient } from '../api/types';
import { EmptyState, ErrorText, Toggle } from '../components/controls';
import { ageYears, patientName } from '../format';
import { navigate } from '../state/route';
import { usePatientArchive } from './archive';
import { Clip, Loading, PageHeader, rowProps, useLoad } from './common';
import { PatientForm } from './PatientForm';

export function matchesPatient(p: Patient, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  const hay = [p.first_name, p.last_name, `${p.first_name} ${p.last_name}`, `${p.last_name}, ${p.first_name}`, p.external_id ?? '', p.dob ?? '']
    .join('\n').toLowerCase();
  return q.split(/\s+/).every((word) => hay.includes(word));
}

export function Patients() {
  const [includeArchived, setIncludeArchived] = useState(false);
  const [query, setQuery] = useState('');
  const [editing, setEditing] = useState<Patient | 'new' | null>(null);
  const list = useLoad(() => listPatients(includeArchived), [includeArchived], 'The patients could not be loaded.');
  const archive = usePatientArchive(() => list.reload());
  const action = archive.action;
  const shown = useMemo(() => (list.data ?? []).filter((p) => matchesPatient(p, query)), [list.data, query]);


  return (
    <div>
      <PageHeader title="Patients" subtitle="Everyone who has been or will be tested">
        <button type="button" class="btn primary" onClick={() => setEditing('new')}>New patient</button>
      </PageHeader>
      <div class="search-bar">
        <input type="search" placeholder="Search by name, external ID or date of birth" aria-label="Search patients" value={query}
          onInput={(e) => setQuery((e.target as HTMLInputElement).value)} />
        <Toggle label="Show archived" checked={includeArchived} onChange={setIncludeArchived} />
      </div>
      <ErrorText error={list.error ?? action.error} />
      {archive.notice}
      {list.loading && !list.data ? <Loading /> : shown.length === 0 ? (
        <EmptyState title={query ? 'No patient matches the search' : 'No patients yet'}>
          {query ? 'Try another name or ID.' : 'Create the first patient with “New patient”.'}
        </EmptyState>
      ) : (
        <div class="card table-wrap">
          <table class="table" aria-label="Patients">
            <thead><tr><th>Name</th><th>External ID</th><th>Date of birth</th><th></th></tr></thead>
            <tbody>
              {shown.map((p) => {
                const age = ageYears(p.dob);
                return (
                  <tr {...rowProps(() => navigate('patient', p.id))}>
                    <td><div class="row nowrap"><Clip text={patientName(p)} />{p.archived && <span class="badge aborted">archived</span>}</div></td>
                    <td>{p.external_id ? <Clip text={p.external_id} /> : <span class="muted">—</span>}</td>
                    <td>{p.dob ?? <span class="muted">—</span>}{age !== null && <span class="muted"> ({age} y)</span>}</td>
                    <td class="num">
                      <div class="row" style={{ justifyContent: 'flex-end' }}>
                        <button type="button" class="btn small" onClick={(e) => { e.stopPropagation(); setEditing(p); }}>Edit</button>
                        <button type="button" class="btn small" disabled={action.busy} onClick={(e) => { e.stopPropagation(); archive.change(p, !p.archived); }}>
                          {p.archived ? 'Restore' : 'Archive'}
                        </button>
                      </div>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}
      {editing && (
        <PatientForm patient={editing === 'new' ? undefined : editing} onClose={() => setEditing(null)}
          onSaved={() => { setEditing(null); list.reload(); }} />
      )}
    </div>
  );
}
