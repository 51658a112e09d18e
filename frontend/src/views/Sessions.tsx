import { useMemo, useState } from 'preact/hooks';
import { SESSION_STATUSES, TEST_TYPES } from '../api/types';
import { EmptyState, Select } from '../components/controls';
import { countOf, patientName, statusLabel, testTypeLabel } from '../format';
import { ensureRecords, patientIndex, usePatients, useSessions } from '../state/records';
import { ListProblem, Loading, PageHeader } from '../components/page';
import { SessionRow, SortHead } from '../components/table';
import { DatePicker } from '../components/DatePicker';
import { parseIsoDate } from '../components/calendar';
import {
  filterSessions,
  NEWEST_FIRST,
  NO_FILTER,
  searchSessions,
  sortSessions,
  type SessionFilter,
  type SortOrder,
  type SortKey,
} from '../state/sessionList';
import { StudyExport } from './StudyExport';
import { WindowedBody } from '../components/windowed';

export function Sessions() {
  const sessionList = useSessions();
  const patientList = usePatients();
  const [f, setF] = useState<SessionFilter>(NO_FILTER);
  const [query, setQuery] = useState('');
  const [sort, setSort] = useState<SortOrder>(NEWEST_FIRST);
  const sessions = sessionList.items ?? [];
  const patients = patientList.items ?? [];
  const byId = patientIndex(patients).byId;
  const labels = useMemo(() => [...new Set(sessions.map((s) => s.session_label))].sort(), [sessions]);
  const types = useMemo(() => [...new Set([...TEST_TYPES, ...sessions.map((s) => s.test_type)])], [sessions]);
  const patientOptions = useMemo(
    () => patients.map((p) => ({ value: p.id, label: patientName(p), hint: p.external_id ?? undefined })),
    [patients],
  );
  const sorted = useMemo(() => sortSessions(sessions, sort, patients), [sessions, sort, patients]);
  const shown = useMemo(() => searchSessions(filterSessions(sorted, f), patients, query), [sorted, f, query, patients]);
  const any = (label: string) => ({ value: '', label });
  const head = (label: string, column: SortKey, num = false) => (
    <SortHead label={label} column={column} sort={sort} onSort={setSort} num={num} firstDesc={column === 'started'} />
  );

  return (
    <div>
      <PageHeader title="Sessions" subtitle="Every test run" />
      <div class="search-bar">
        <input
          type="search"
          placeholder="Search by patient, ID, protocol or label"
          aria-label="Search sessions"
          value={query}
          onInput={(e) => setQuery((e.target as HTMLInputElement).value)}
        />
      </div>
      <div class="filters">
        <Select
          label="Patient"
          value={f.patientId}
          onChange={(v) => setF({ ...f, patientId: v })}
          options={[any('All patients'), ...patientOptions]}
        />
        <Select
          label="Test type"
          value={f.testType}
          onChange={(v) => setF({ ...f, testType: v })}
          options={[any('All tests'), ...types.map((t) => ({ value: t, label: testTypeLabel(t) }))]}
        />
        <Select
          label="Label"
          value={f.label}
          onChange={(v) => setF({ ...f, label: v })}
          options={[any('All labels'), ...labels.map((l) => ({ value: l, label: l }))]}
        />
        <Select
          label="Status"
          value={f.status}
          onChange={(v) => setF({ ...f, status: v })}
          options={[any('Any status'), ...SESSION_STATUSES.map((s) => ({ value: s, label: statusLabel(s) }))]}
        />
        <div class="date-filter">
          <label for="sessions-from">From</label>
          <DatePicker
            id="sessions-from"
            label="From"
            pickLabel="Choose the first day"
            value={f.from}
            max={parseIsoDate(f.to) ?? undefined}
            onChange={(v) => setF({ ...f, from: v })}
          />
        </div>
        <div class="date-filter">
          <label for="sessions-to">To</label>
          <DatePicker
            id="sessions-to"
            label="To"
            pickLabel="Choose the last day"
            value={f.to}
            min={parseIsoDate(f.from) ?? undefined}
            onChange={(v) => setF({ ...f, to: v })}
          />
        </div>
      </div>
      <ListProblem lists={[sessionList, patientList]} retry={ensureRecords} />
      {sessionList.items && patientList.items && (
        <StudyExport
          sessions={shown}
          patient={(id) => byId.get(id)}
          filter={{
            ...f,
            patient: f.patientId ? byId.get(f.patientId)?.external_id?.trim() || f.patientId : '',
          }}
        />
      )}
      {sessionList.items === null ? (
        sessionList.error ? null : (
          <Loading read={sessionList.read} what="sessions" />
        )
      ) : shown.length === 0 ? (
        <EmptyState title={sessions.length ? 'No session matches the filters' : 'No sessions yet'} />
      ) : (
        <div class="card table-wrap">
          <div class="muted list-count" role="status">
            {shown.length === sessions.length
              ? countOf(sessions.length, 'session')
              : `${shown.length} of ${countOf(sessions.length, 'session')}`}
          </div>
          <table class="table" aria-label="Sessions">
            <thead>
              <tr>
                {head('Started', 'started')}
                {head('Patient', 'patient')}
                {head('Test', 'test')}
                {head('Label', 'label')}
                {head('Status', 'status')}
                {head('Median RT', 'median', true)}
              </tr>
            </thead>
            <WindowedBody
              items={shown}
              columns={6}
              estimate={54}
              row={(s) => (
                <SessionRow
                  key={s.id}
                  session={s}
                  patient={patientList.items === null ? '…' : patientName(byId.get(s.patient_id))}
                />
              )}
            />
          </table>
        </div>
      )}
    </div>
  );
}
