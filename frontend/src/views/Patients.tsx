import { useMemo, useState } from 'preact/hooks';
import type { Patient } from '../api/types';
import { EmptyState, ErrorText, Toggle } from '../components/controls';
import { ageYears, patientName } from '../format';
import { BY_NAME, visiblePatients, type PatientSort } from '../state/patientList';
import { ensureRecords, usePatients } from '../state/records';
import { navigate } from '../state/route';
import { usePatientArchive } from './archive';
import { ListProblem, Loading, PageHeader } from '../components/page';
import { Clip, rowProps, SortHead } from '../components/table';
import { PatientForm } from './PatientForm';
import { WindowedBody } from '../components/windowed';

export function Patients() {
  const [includeArchived, setIncludeArchived] = useState(false);
  const [query, setQuery] = useState('');
  const [sort, setSort] = useState<PatientSort>(BY_NAME);
  const [editing, setEditing] = useState<Patient | 'new' | null>(null);
  const list = usePatients();
  // The kept list follows the change by itself.
  const archive = usePatientArchive(() => undefined);
  const action = archive.action;
  const shown = useMemo(
    () => visiblePatients(list.items ?? [], includeArchived, query, sort),
    [list.items, includeArchived, query, sort],
  );
  const head = (label: string, column: PatientSort['key']) => (
    <SortHead label={label} column={column} sort={sort} onSort={setSort} />
  );

  return (
    <div>
      <PageHeader title="Patients" subtitle="Everyone who has been or will be tested">
        <button type="button" class="btn primary" onClick={() => setEditing('new')}>
          New patient
        </button>
      </PageHeader>
      <div class="search-bar">
        <input
          type="search"
          placeholder="Search by name, external ID or date of birth"
          aria-label="Search patients"
          value={query}
          onInput={(e) => setQuery((e.target as HTMLInputElement).value)}
        />
        <Toggle label="Show archived" checked={includeArchived} onChange={setIncludeArchived} />
      </div>
      <ErrorText error={action.error} />
      {archive.notice}
      <ListProblem lists={[list]} retry={ensureRecords} />
      {list.items === null ? (
        list.error ? null : (
          <Loading />
        )
      ) : shown.length === 0 ? (
        <EmptyState title={query ? 'No patient matches the search' : 'No patients yet'}>
          {query ? 'Try another name or ID.' : 'Create the first patient with “New patient”.'}
        </EmptyState>
      ) : (
        <div class="card table-wrap">
          <table class="table" aria-label="Patients">
            <thead>
              <tr>
                {head('Name', 'name')}
                {head('External ID', 'external')}
                {head('Date of birth', 'dob')}
                <th></th>
              </tr>
            </thead>
            <WindowedBody
              items={shown}
              columns={4}
              estimate={48}
              row={(p) => {
                const age = ageYears(p.dob);
                return (
                  <tr key={p.id} {...rowProps(() => navigate('patient', p.id))}>
                    <td>
                      <div class="row nowrap">
                        <Clip text={patientName(p)} />
                        {p.archived && <span class="badge aborted">archived</span>}
                      </div>
                    </td>
                    <td>{p.external_id ? <Clip text={p.external_id} /> : <span class="muted">—</span>}</td>
                    <td>
                      {p.dob ?? <span class="muted">—</span>}
                      {age !== null && <span class="muted"> ({age} y)</span>}
                    </td>
                    <td class="num">
                      <div class="row nowrap row-actions">
                        <button
                          type="button"
                          class="btn small"
                          onClick={(e) => {
                            e.stopPropagation();
                            setEditing(p);
                          }}
                        >
                          Edit
                        </button>
                        <button
                          type="button"
                          class="btn small"
                          disabled={action.busy}
                          onClick={(e) => {
                            e.stopPropagation();
                            void archive.change(p, !p.archived);
                          }}
                        >
                          {p.archived ? 'Restore' : 'Archive'}
                        </button>
                      </div>
                    </td>
                  </tr>
                );
              }}
            />
          </table>
        </div>
      )}
      {editing && (
        <PatientForm
          patient={editing === 'new' ? undefined : editing}
          onClose={() => setEditing(null)}
          onSaved={() => setEditing(null)}
        />
      )}
    </div>
  );
}
