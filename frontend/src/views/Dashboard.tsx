import { useState } from 'preact/hooks';
import { listAllSessions, listPatients, listProtocols } from '../api/commands';

import { patientName, testTypeLabel } from '../format';
import { navigate } from '../state/route';
import { testDefaults } from '../state/settings';
import { useStore } from '../state/store';
import { testRunner } from '../state/tests';
import { EmptyState, ErrorText, Select } from '../components/controls';
import { Loading, PageHeader, SessionRow, useLoad } from './common';

export function Dashboard() {
  const { data, error, loading } = useLoad(async () => {
    const [patients, sessions, protocols] = await Promise.all([listPatients(false), listAllSessions(), listProtocols()]);
    return { patients, sessions, protocols };
  }, [], 'The dashboard could not be loaded.');
  if (loading && !data) return <Loading />;
  if (error) return <><PageHeader title="Dashboard" /><ErrorText error={error} /></>;
  const { patients, sessions, protocols } = data!;
  const byId = new Map(patients.map((p) => [p.id, p]));
  const completed = sessions.filter((s) => s.status === 'completed').length;
  const inProgress = sessions.filter((s) => s.status === 'in_progress').length;
  const recent = sessions.slice(0, 8);

  return (
    <div>
      <PageHeader title="Dashboard" subtitle="Recent work at a glance" />
      <div class="stats">
        <Stat label="Active patients" value={patients.length} testid="stat-patients" />
        <Stat label="Sessions" value={sessions.length} testid="stat-sessions" />
        <Stat label="Completed" value={completed} />
        <Stat label="In progress" value={inProgress} />
        <Stat label="Protocols" value={protocols.length} />
      </div>
      <QuickStart patients={patients} protocols={protocols} />
      <div class="card">
        <div class="row"><h2>Recent sessions</h2><span class="spacer" /><button type="button" class="btn small" onClick={() => navigate('sessions')}>All sessions</button></div>
        {recent.length === 0 ? (
          <EmptyState title="No sessions yet">Sessions appear here once a test has been run.</EmptyState>
        ) : (
          <div class="table-wrap">
            <table class="table">
              <thead><tr><th>Started</th><th>Patient</th><th>Test</th><th>Label</th><th>Status</th><th class="num">Median RT</th></tr></thead>
              <tbody>
                {recent.map((s) => (
                  <SessionRow session={s}
                    patient={byId.has(s.patient_id) ? patientName(byId.get(s.patient_id)) : <span class="muted">archived patient</span>} />
                ))}
              </tbody>
            </table>
          </div>
        )}
      </div>
    </div>
  );
}

function Stat(props: { label: string; value: number | string; testid?: string }) {
  return (
    <div class="stat" data-testid={props.testid}>
      <div class="stat-label">{props.label}</div>
      <div class="stat-value">{props.value}</div>
    </div>
  );
}

function QuickStart(props: { patients: import('../api/types').Patient[]; protocols: import('../api/types').Protocol[] }) {
  const runner = useStore(testRunner);
  const defaults = useStore(testDefaults);
  const [patientId, setPatientId] = useState('');
  const [protocolId, setProtocolId] = useState('');
  const patient = props.patients.find((p) => p.id === patientId);
  const protocol = props.protocols.find((p) => p.id === protocolId);
  return (
    <div class="card">
      <h2>Start a test</h2>
      <div class="form-grid">
        <div class="field">
          <span class="field-label">Patient</span>
          <Select label="Patient" value={patientId} placeholder="Choose a patient…" onChange={setPatientId}
            options={props.patients.map((p) => ({ value: p.id, label: patientName(p), hint: p.external_id ?? undefined }))} />
        </div>
        <div class="field">
          <span class="field-label">Protocol</span>
          <Select label="Protocol" value={protocolId} placeholder="Choose a protocol…" onChange={setProtocolId}
            options={props.protocols.map((p) => ({ value: p.id, label: p.name, hint: testTypeLabel(p.test_type) }))} />
        </div>
      </div>
      <div class="row" style={{ marginTop: '14px' }}>
        <button type="button" class="btn primary large" disabled={!runner || !patient || !protocol}
          onClick={() => runner && patient && protocol && runner({ patient, protocol, sessionLabel: defaults.session_label })}>
          Start test
        </button>
        {!runner && <span class="muted">The test procedures are not part of this build yet.</span>}
      </div>
    </div>
  );
}
