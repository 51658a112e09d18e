// Typed wrappers for the native commands. Argument keys are camelCase; records are snake_case.
// The procedures take the call itself as a parameter, so that their tests stand in for the
// native side; `commandsOver` gives them the same wrappers over it.
import { invoke, invokeRaw, type Invoke, type RawReply } from './bridge';
import type {
  BackupContents,
  BuiltinDef,
  Patient,
  PatientInput,
  Protocol,
  ProtocolInput,
  Session,
  SessionInput,
  SessionWithTrials,
  Trial,
} from './types';

interface ComparisonQuery {
  patientId: string;
  testType: string;
  label: string;
  excludeSession?: string | null;
  before?: string | null;
}

/** The wrappers over one way of calling the native side. */
export function commandsOver(invoke: Invoke) {
  return {
    getSetting: (key: string) => invoke<string | null>('get_setting', { key }),
    setSetting: (key: string, valueJson: string) => invoke<null>('set_setting', { key, valueJson }),
    resetSettings: () => invoke<null>('reset_settings'),

    getPatient: (id: string) => invoke<Patient>('get_patient', { id }),
    listPatients: (includeArchived: boolean) => invoke<Patient[]>('list_patients', { includeArchived }),
    createPatient: (input: PatientInput) => invoke<Patient>('create_patient', { input }),
    updatePatient: (id: string, input: PatientInput) => invoke<Patient>('update_patient', { id, input }),
    archivePatient: (id: string, archived: boolean) => invoke<null>('archive_patient', { id, archived }),

    getProtocol: (id: string) => invoke<Protocol>('get_protocol', { id }),
    listProtocols: () => invoke<Protocol[]>('list_protocols'),
    saveProtocol: (id: string | null, input: ProtocolInput) => invoke<Protocol>('save_protocol', { id, input }),
    archiveProtocol: (id: string) => invoke<null>('archive_protocol', { id }),
    seedBuiltinProtocols: (defs: BuiltinDef[]) => invoke<null>('seed_builtin_protocols', { defs }),

    createSession: (input: SessionInput) => invoke<Session>('create_session', { input }),
    completeSession: (sessionId: string, trials: Trial[], summaryJson: string, status: 'completed' | 'aborted') =>
      invoke<Session>('complete_session', { sessionId, trials, summaryJson, status }),
    discardSession: (sessionId: string) => invoke<null>('discard_session', { sessionId }),
    refreshSessionSummary: (sessionId: string, summaryJson: string) =>
      invoke<null>('refresh_session_summary', { sessionId, summaryJson }),
    getSessionWithTrials: (id: string) => invoke<SessionWithTrials>('get_session_with_trials', { id }),
    listSessionsForPatient: (patientId: string) => invoke<Session[]>('list_sessions_for_patient', { patientId }),
    listAllSessions: () => invoke<Session[]>('list_all_sessions'),

    findComparisonSession: (q: ComparisonQuery) =>
      invoke<Session | null>('find_comparison_session', {
        patientId: q.patientId,
        testType: q.testType,
        label: q.label,
        excludeSession: q.excludeSession ?? null,
        before: q.before ?? null,
      }),

    backupDatabase: (dest: string) => invoke<null>('backup_database', { dest }),
    restoreDatabase: (src: string) => invoke<null>('restore_database', { src }),
    describeBackup: (src: string) => invoke<BackupContents>('describe_backup', { src }),
    eraseAllData: (confirmation: string) => invoke<null>('erase_all_data', { confirmation }),
    saveBinaryFile: (path: string, contents: Uint8Array | number[]) =>
      invoke<null>('save_binary_file', { path, contents: Array.from(contents) }),
    setDataLocation: (destDir: string) => invoke<null>('set_data_location', { destDir }),
    getDataFilePath: () => invoke<string>('get_data_file_path'),
  };
}

export const {
  getSetting,
  setSetting,
  resetSettings,
  getPatient,
  listPatients,
  createPatient,
  updatePatient,
  archivePatient,
  getProtocol,
  listProtocols,
  saveProtocol,
  archiveProtocol,
  seedBuiltinProtocols,
  createSession,
  completeSession,
  discardSession,
  refreshSessionSummary,
  getSessionWithTrials,
  listSessionsForPatient,
  listAllSessions,
  findComparisonSession,
  backupDatabase,
  restoreDatabase,
  describeBackup,
  eraseAllData,
  saveBinaryFile,
  setDataLocation,
  getDataFilePath,
} = commandsOver(invoke);

/** The whole session list; a large one comes as the address of its JSON text. */
export const listAllSessionsRaw = (): Promise<RawReply> => invokeRaw('list_all_sessions');
