// Records as the native side sends and receives them: snake_case keys, every key present.

export type TestType = 'peripheral_rt' | 'central_rt' | 'visual_field' | 'choice_rt';
export const TEST_TYPES: readonly TestType[] = ['peripheral_rt', 'central_rt', 'visual_field', 'choice_rt'];
export const isTestType = (value: string): value is TestType => (TEST_TYPES as readonly string[]).includes(value);

type SessionStatus = 'in_progress' | 'completed' | 'aborted';
export const SESSION_STATUSES: readonly SessionStatus[] = ['in_progress', 'completed', 'aborted'];

export { OUTCOMES, type Outcome } from '../outcomes';

export interface Patient {
  id: string;
  external_id: string | null;
  first_name: string;
  last_name: string;
  dob: string | null;
  notes: string;
  archived: boolean;
  created_at: string;
  updated_at: string;
}

export interface PatientInput {
  external_id: string | null;
  first_name: string;
  last_name: string;
  dob: string | null;
  notes: string;
}

export interface Protocol {
  id: string;
  name: string;
  test_type: string;
  params_json: string;
  is_builtin: boolean;
  archived: boolean;
  created_at: string;
}

export interface ProtocolInput {
  name: string;
  test_type: string;
  params_json: string;
}

export interface Session {
  id: string;
  patient_id: string;
  protocol_id: string | null;
  protocol_snapshot_json: string;
  test_type: string;
  session_label: string;
  rng_seed: number;
  started_at: string;
  completed_at: string | null;
  status: string;
  calibration_json: string;
  environment_json: string | null;
  summary_json: string | null;
  readiness_json: string | null;
}

/** What create_session takes: the session less what the native side fills in. */
export type SessionInput = Omit<Session, 'id' | 'started_at' | 'completed_at' | 'status' | 'summary_json'>;

export interface Trial {
  id: number | null;
  session_id: string;
  trial_index: number;
  is_catch: boolean;
  stim_json: string;
  onset_ts_ms: number | null;
  response_key: string | null;
  rt_ms: number | null;
  outcome: string;
  frame_drops: number;
  extra_json: string | null;
}

/** The flat answer of get_session_with_trials: the session's fields, then its trials. */
export interface SessionWithTrials extends Session {
  trials: Trial[];
}

/** A built-in definition as seed_builtin_protocols takes it: name, test type, params JSON text. */
export type BuiltinDef = [name: string, testType: string, paramsJson: string];

/** What a backup holds, read without restoring it. */
export interface BackupContents {
  patients: number;
  sessions: number;
  /** The newest time a patient or session in it was recorded or changed (UTC); null when it holds neither. */
  latest_record_at: string | null;
}
