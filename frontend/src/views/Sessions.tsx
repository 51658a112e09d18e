import { useMemo, useState } from 'preact/hooks';
import { listAllSessions, listPatients } from '../api/commands';
import { SESSION_STATUSES, TEST_TYPES, type Session } from '../api/types';
import { EmptyState, ErrorText, Select } from '../components/controls';
import { patientName, statusLabel, testTypeLabel } from '../format';
import { Loading, PageHeader, SessionRow, useLoad } from './common';
import { StudyExport } from './StudyExport';

export interface SessionFilter {
  patientId: string;
  testType: string;
  label: string;
  status: string;
}

export const NO_FILTER: SessionFilter = { patientId: '', testType: '', label: '', status: '' };

export function filterSessions(sessions: Session[], f: SessionFilter): Session[] {
  return sessions.filter((s) =>
    (!f.patientId || s.patient_id === f.patientId) &&
    (!f.testType || s.test_type === f.testType) &&
    (!f.label || s.session_label === f.label) &&
    (!f.status || s.status === f.status));
}

export function Sessions() {
  const load = useLoad(async () => {
    const [sessions, patients] = await Promise.all([listAllSessions(), listPatients(true)]);
    return { sessions, patients };
  }, [], 'The sessions could not be loaded.');
  const [f, setF] = useState<SessionFilter>(NO_FILTER);
  const sessions = load.data?.sessions ?? [];
  const patients = load.data?.patients ?? [];
  const byId = useMemo(() => new Map(patients.map((p) => [p.id, p])), [patients]);
  const labels = useMemo(() => [...new Set(sessions.map((s) => s.session_label))].sort(), [sessions]);
  const types = useMemo(() => [...new Set([...TEST_TYPES, ...sessions.map((s) => s.test_type)])], [sessions]);
  const shown = filterSessions(sessions, f);
  const any = (label: string) => ({ value: '', label });

  return (
    <div>
      <PageHeader title="Sessions" subtitle="Every test run, newest first" />
      <div class="filters">
        <Select label="Patient" value={f.patientId} onChange={(v) => setF({ ...f, patientId: v })}
          options={[any('All patients'), ...patients.map((p) => ({ value: p.id, label: patientName(p), hint: p.external_id ?? undefined }))]} />
        <Select label="Test type" value={f.testType} onChange={(v) => setF({ ...f, testType: v })}
          options={[any('All tests'), ...types.map((t) => ({ value: t, label: testTypeLabel(t) }))]} />
        <Select label="Label" value={f.label} onChange={(v) => setF({ ...f, label: v })}
          options={[any('All labels'), ...labels.map((l) => ({ value: l, label: l }))]} />
        <Select label="Status" value={f.status} onChange={(v) => setF({ ...f, status: v })}
          options={[any('Any status'), ...SESSION_STATUSES.map((s) => ({ value: s, label: statusLabel(s) }))]} />
      </div>
      <ErrorText error={load.error} />
      {load.data && <StudyExport sessions={shown} patient={(id) => byId.get(id)} />}
      {load.loading && !load.data ? <Loading /> : shown.length === 0 ? (
        <EmptyState title={sessions.length ? 'No session matches the filters' : 'No sessions yet'} />
      ) : (
        <div class="card table-wrap">
          <table class="table" aria-label="Sessions">
            <thead><tr><th>Started</th><th>Patient</th><th>Test</th><th>Label</th><th>Status</th><th class="num">Median RT</th></tr></thead>
            <tbody>
              {shown.map((s) => (
                <SessionRow session={s} patient={patientName(byId.get(s.patient_id))} />
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
