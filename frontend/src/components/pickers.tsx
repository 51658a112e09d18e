// The patient and protocol a test is to run with, as the start dialog and the dashboard choose them.
import type { ComponentChildren } from 'preact';
import { useMemo } from 'preact/hooks';
import type { Patient, Protocol } from '../api/types';
import { patientName, testTypeLabel } from '../format';
import { Select } from './controls';

export function TestPickers(props: {
  patients: Patient[];
  protocols: Protocol[];
  patientId: string;
  protocolId: string;
  onPatient: (id: string) => void;
  onProtocol: (id: string) => void;
  /** Shown under the protocol, as why it cannot run. */
  protocolNote?: ComponentChildren;
}) {
  const patientOptions = useMemo(
    () => props.patients.map((p) => ({ value: p.id, label: patientName(p), hint: p.external_id ?? undefined })),
    [props.patients],
  );
  return (
    <>
      <div class="field">
        <span class="field-label">Patient</span>
        <Select
          label="Patient"
          value={props.patientId}
          placeholder="Choose a patient…"
          onChange={props.onPatient}
          options={patientOptions}
        />
      </div>
      <div class="field">
        <span class="field-label">Protocol</span>
        <Select
          label="Protocol"
          value={props.protocolId}
          placeholder="Choose a protocol…"
          onChange={props.onProtocol}
          options={props.protocols.map((p) => ({ value: p.id, label: p.name, hint: testTypeLabel(p.test_type) }))}
        />
        {props.protocolNote}
      </div>
    </>
  );
}
