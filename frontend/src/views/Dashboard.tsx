import { useMemo, useState } from 'preact/hooks';
import { listProtocols } from '../api/commands';
import type { Patient, Protocol } from '../api/types';

import { patientName } from '../format';
import { navigate } from '../state/route';
import { testDefaults } from '../state/settings';
import { useStore } from '../state/store';
import { testRunner } from '../state/tests';
import { EmptyState, ErrorText } from '../components/controls';
import { ensureRecords, patientIndex, usePatients, useSessions } from '../state/records';
import { useLoad } from '../components/hooks';
import { ListProblem, Loading, PageHeader } from '../components/page';
import { TestPickers } from '../components/pickers';
import { SessionRow } from '../components/table';

export function Dashboard() {
  const patientList = usePatients();
  const sessionList = useSessions();
  const protocolList = useLoad(listProtocols, [], 'The protocols could not be loaded.');
  const all = patientList.items;
  const patients = useMemo(() => (all ?? []).filter((p) => !p.archived), [all]);
  const sessions = sessionList.items;
  const counts = useMemo(() => {
    if (!sessions) return null;
    let completed = 0,
      inProgress = 0;
    for (const s of sessions) {
      if (s.status === 'completed') completed++;
      else if (s.status === 'in_progress') inProgress++;
    }
    return { completed, inProgress };
  }, [sessions]);
  const byId = patientIndex(all ?? []).byId;
  const recent = (sessions ?? []).slice(0, 8);
  const wait = '…';

  return (
    <div>
      <PageHeader title="Dashboard" subtitle="Recent work at a glance" />
      <ListProblem lists={[patientList, sessionList]} retry={ensureRecords} />
      <ErrorText error={protocolList.error} />
      <div class="stats">
        <Stat label="Active patients" value={all ? patients.length : wait} testid="stat-patients" />
        <Stat label="Sessions" value={sessions ? sessions.length : wait} testid="stat-sessions" />
        <Stat label="Completed" value={counts ? counts.completed : wait} />
        <Stat label="In progress" value={counts ? counts.inProgress : wait} />
        <Stat label="Protocols" value={protocolList.data ? protocolList.data.length : wait} />
      </div>
      <QuickStart patients={patients} protocols={protocolList.data ?? []} />
      <div class="card">
        <div class="row">
          <h2>Recent sessions</h2>
          <span class="spacer" />
          <button type="button" class="btn small" onClick={() => navigate('sessions')}>
            All sessions
          </button>
        </div>
        {sessions === null ? (
          sessionList.error ? null : (
            <Loading read={sessionList.read} what="sessions" />
          )
        ) : recent.length === 0 ? (
          <EmptyState title="No sessions yet">Sessions appear here once a test has been run.</EmptyState>
        ) : (
          <div class="table-wrap">
            <table class="table">
              <thead>
                <tr>
                  <th>Started</th>
                  <th>Patient</th>
                  <th>Test</th>
                  <th>Label</th>
                  <th>Status</th>
                  <th class="num">Median RT</th>
                </tr>
              </thead>
              <tbody>
                {recent.map((s) => (
                  <SessionRow
                    key={s.id}
                    session={s}
                    patient={
                      all === null ? (
                        wait
                      ) : byId.get(s.patient_id) ? (
                        patientName(byId.get(s.patient_id))
                      ) : (
                        <span class="muted">unknown patient</span>
                      )
                    }
                  />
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

function QuickStart(props: { patients: Patient[]; protocols: Protocol[] }) {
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
        <TestPickers
          patients={props.patients}
          protocols={props.protocols}
          patientId={patientId}
          protocolId={protocolId}
          onPatient={setPatientId}
          onProtocol={setProtocolId}
        />
      </div>
      <div class="row" style={{ marginTop: '14px' }}>
        <button
          type="button"
          class="btn primary large"
          disabled={!runner || !patient || !protocol}
          onClick={() =>
            runner && patient && protocol && runner({ patient, protocol, sessionLabel: defaults.session_label })
          }
        >
          Start test
        </button>
        {!runner && <span class="muted">The test procedures are not part of this build yet.</span>}
      </div>
    </div>
  );
}
