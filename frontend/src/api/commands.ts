// Typed wrappers for the native commands. Argument keys are camelCase; records are snake_case.
import { invoke } from './bridge';
import type {
  BuiltinDef, Patient, PatientInput, Protocol, ProtocolInput, Session, SessionInput,
  SessionWithTrials, Trial,
} from './types';

export const getSetting = (key: string) => invoke<string | null>('get_setting', { key });
export const setSetting = (key: string, valueJson: string) => invoke<null>('set_setting', { key, valueJson });
export const resetSettings = () => invoke<null>('reset_settings');

export const getPatient = (id: string) => invoke<Patient>('get_patient', { id });
export const listPatients = (includeArchived: boolean) => invoke<Patient[]>('list_patients', { includeArchived });
export const createPatient = (input: PatientInput) => invoke<Patient>('create_patient', { input });
export const updatePatient = (id: string, input: PatientInput) => invoke<Patient>('update_patient', { id, input });
export const archivePatient = (id: string, archived: boolean) => invoke<null>('archive_patient', { id, archived });

export const getProtocol = (id: string) => invoke<Protocol>('get_protocol', { id });
export const listProtocols = () => invoke<Protocol[]>('list_protocols');
export const saveProtocol = (id: string | null, input: ProtocolInput) =>
  invoke<Protocol>('save_protocol', { id, input });
export const archiveProtocol = (id: string) => invoke<null>('archive_protocol', { id });
export const seedBuiltinProtocols = (defs: BuiltinDef[]) => invoke<null>('seed_builtin_protocols', { defs });

export const createSession = (input: SessionInput) => invoke<Session>('create_session', { input });
export const completeSession = (sessionId: string, trials: Trial[], summaryJson: string, status: 'completed' | 'aborted') =>
  invoke<Session>('complete_session', { sessionId, trials, summaryJson, status });
export const discardSession = (sessionId: string) => invoke<null>('discard_session', { sessionId });
export const refreshSessionSummary = (sessionId: string, summaryJson: string) =>
  invoke<null>('refresh_session_summary', { sessionId, summaryJson });
export const getSessionWithTrials = (id: string) => invoke<SessionWithTrials>('get_session_with_trials', { id });
export const listSessionsForPatient = (patientId: string) =>
  invoke<Session[]>('list_sessions_for_patient', { patientId });
export const listAllSessions = () => invoke<Session[]>('list_all_sessions');

export interface ComparisonQuery {
  patientId: string;
  testType: string;
  label: string;
  excludeSession?: string | null;
  before?: string | null;
}
export const findComparisonSession = (q: ComparisonQuery) =>
  invoke<Session | null>('find_comparison_session', {
    patientId: q.patientId,
    testType: q.testType,
    label: q.label,
    excludeSession: q.excludeSession ?? null,
    before: q.before ?? null,
  });

export const backupDatabase = (dest: string) => invoke<null>('backup_database', { dest });
export const restoreDatabase = (src: string) => invoke<null>('restore_database', { src });
export const eraseAllData = (confirmation: string) => invoke<null>('erase_all_data', { confirmation });
export const saveBinaryFile = (path: string, contents: Uint8Array | number[]) =>
  invoke<null>('save_binary_file', { path, contents: Array.from(contents) });
export const setDataLocation = (destDir: string) => invoke<null>('set_data_location', { destDir });
export const getDataFilePath = () => invoke<string>('get_data_file_path');
