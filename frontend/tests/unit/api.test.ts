import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import * as api from '../../src/api';

let sent: { cmd: string; args: unknown }[] = [];
let answer: unknown = null;

beforeEach(() => {
  sent = [];
  (globalThis as { window?: unknown }).window = {
    __TESSELLANE__: {
      invoke: async (cmd: string, args: unknown) => {
        sent.push({ cmd, args });
        return answer;
      },
      listen: async () => 1,
      unlisten: () => undefined,
      emit: () => undefined,
    },
  };
});
afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

const input = { external_id: null, first_name: 'A', last_name: 'B', dob: null, notes: '' };
const pin = { name: 'n', test_type: 'central_rt', params_json: '{}' };
const sin = {
  patient_id: 'p',
  protocol_id: null,
  protocol_snapshot_json: '{}',
  test_type: 'central_rt',
  session_label: 'pre',
  rng_seed: 1,
  calibration_json: '{}',
  environment_json: null,
  readiness_json: null,
};

describe('command wrappers send the native names and camelCase keys', () => {
  it.each<[string, () => Promise<unknown>, string, Record<string, unknown>]>([
    ['get_setting', () => api.getSetting('k'), 'get_setting', { key: 'k' }],
    ['set_setting', () => api.setSetting('k', '"v"'), 'set_setting', { key: 'k', valueJson: '"v"' }],
    ['reset_settings', () => api.resetSettings(), 'reset_settings', {}],
    ['get_patient', () => api.getPatient('p'), 'get_patient', { id: 'p' }],
    ['list_patients', () => api.listPatients(true), 'list_patients', { includeArchived: true }],
    ['create_patient', () => api.createPatient(input), 'create_patient', { input }],
    ['update_patient', () => api.updatePatient('p', input), 'update_patient', { id: 'p', input }],
    ['archive_patient', () => api.archivePatient('p', false), 'archive_patient', { id: 'p', archived: false }],
    ['get_protocol', () => api.getProtocol('x'), 'get_protocol', { id: 'x' }],
    ['list_protocols', () => api.listProtocols(), 'list_protocols', {}],
    ['save_protocol new', () => api.saveProtocol(null, pin), 'save_protocol', { id: null, input: pin }],
    ['save_protocol edit', () => api.saveProtocol('x', pin), 'save_protocol', { id: 'x', input: pin }],
    ['archive_protocol', () => api.archiveProtocol('x'), 'archive_protocol', { id: 'x' }],
    [
      'seed_builtin_protocols',
      () => api.seedBuiltinProtocols([['a', 'central_rt', '{}']]),
      'seed_builtin_protocols',
      { defs: [['a', 'central_rt', '{}']] },
    ],
    ['create_session', () => api.createSession(sin), 'create_session', { input: sin }],
    [
      'complete_session',
      () => api.completeSession('s', [], '{}', 'aborted'),
      'complete_session',
      { sessionId: 's', trials: [], summaryJson: '{}', status: 'aborted' },
    ],
    ['discard_session', () => api.discardSession('s'), 'discard_session', { sessionId: 's' }],
    [
      'refresh_session_summary',
      () => api.refreshSessionSummary('s', '{}'),
      'refresh_session_summary',
      { sessionId: 's', summaryJson: '{}' },
    ],
    ['get_session_with_trials', () => api.getSessionWithTrials('s'), 'get_session_with_trials', { id: 's' }],
    [
      'list_sessions_for_patient',
      () => api.listSessionsForPatient('p'),
      'list_sessions_for_patient',
      { patientId: 'p' },
    ],
    ['list_all_sessions', () => api.listAllSessions(), 'list_all_sessions', {}],
    [
      'find_comparison_session',
      () => api.findComparisonSession({ patientId: 'p', testType: 't', label: 'pre' }),
      'find_comparison_session',
      { patientId: 'p', testType: 't', label: 'pre', excludeSession: null, before: null },
    ],
    ['backup_database', () => api.backupDatabase('/b.db'), 'backup_database', { dest: '/b.db' }],
    ['restore_database', () => api.restoreDatabase('/b.db'), 'restore_database', { src: '/b.db' }],
    ['describe_backup', () => api.describeBackup('/b.db'), 'describe_backup', { src: '/b.db' }],
    ['erase_all_data', () => api.eraseAllData('ERASE'), 'erase_all_data', { confirmation: 'ERASE' }],
    [
      'save_binary_file',
      () => api.saveBinaryFile('/f', new Uint8Array([0, 255])),
      'save_binary_file',
      { path: '/f', contents: [0, 255] },
    ],
    ['set_data_location', () => api.setDataLocation('/d'), 'set_data_location', { destDir: '/d' }],
    ['get_data_file_path', () => api.getDataFilePath(), 'get_data_file_path', {}],
  ])('%s', async (_n, call, cmd, args) => {
    await call();
    expect(sent).toEqual([{ cmd, args }]);
  });

  it('covers all 28 commands', async () => {
    const names = new Set<string>();
    const calls = [
      api.getSetting(''),
      api.setSetting('', ''),
      api.resetSettings(),
      api.getPatient(''),
      api.listPatients(false),
      api.createPatient(input),
      api.updatePatient('', input),
      api.archivePatient('', true),
      api.getProtocol(''),
      api.listProtocols(),
      api.saveProtocol(null, pin),
      api.archiveProtocol(''),
      api.seedBuiltinProtocols([]),
      api.createSession(sin),
      api.completeSession('', [], '', 'completed'),
      api.discardSession(''),
      api.refreshSessionSummary('', ''),
      api.getSessionWithTrials(''),
      api.listSessionsForPatient(''),
      api.listAllSessions(),
      api.findComparisonSession({ patientId: '', testType: '', label: '' }),
      api.backupDatabase(''),
      api.restoreDatabase(''),
      api.describeBackup(''),
      api.eraseAllData(''),
      api.saveBinaryFile('', []),
      api.setDataLocation(''),
      api.getDataFilePath(),
    ];
    await Promise.all(calls);
    for (const s of sent) names.add(s.cmd);
    expect(names.size).toBe(28);
  });
});

describe('refusals', () => {
  it('reach the caller as the plain string the native side sent', async () => {
    (globalThis as { window: { __TESSELLANE__: { invoke: unknown } } }).window.__TESSELLANE__.invoke = async () => {
      throw 'patient needs a name';
    };
    await expect(api.createPatient(input)).rejects.toBe('patient needs a name');
  });

  it('without a bridge every call fails with a clear text', async () => {
    delete (globalThis as { window?: unknown }).window;
    await expect(api.listProtocols()).rejects.toBe(api.NO_BRIDGE);
  });

  it.each([
    ['a string', 'io error: x', 'io error: x'],
    ['an Error', new Error('boom'), 'boom'],
    ['an object with a message', { message: 'm' }, 'm'],
    ['an object', { code: 1 }, '{"code":1}'],
    ['null', null, 'null'],
  ])('errorText of %s', (_n, e, text) => {
    expect(api.errorText(e)).toBe(text);
  });
});

describe('plug-in calls', () => {
  it('dialogs pass their options and an open dialog gives one path', async () => {
    answer = ['/a.db', '/b.db'];
    expect(await api.dialog.openFile([{ name: 'DB', extensions: ['db'] }])).toBe('/a.db');
    answer = null;
    expect(await api.dialog.openFolder()).toBeNull();
    await api.dialog.save('x.csv', [{ name: 'CSV', extensions: ['csv'] }]);
    expect(sent.map((s) => s.cmd)).toEqual(['plugin:dialog|open', 'plugin:dialog|open', 'plugin:dialog|save']);
    expect(sent[1].args).toEqual({ options: { directory: true, multiple: false } });
    expect(sent[2].args).toEqual({
      options: { defaultPath: 'x.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] },
    });
  });

  it('window controls use the granted commands', async () => {
    await api.appWindow.minimize();
    await api.appWindow.toggleMaximize();
    await api.appWindow.close();
    await api.appWindow.startDragging();
    await api.appWindow.setFullscreen(true);
    expect(sent).toEqual([
      { cmd: 'plugin:window|minimize', args: {} },
      { cmd: 'plugin:window|toggle_maximize', args: {} },
      { cmd: 'plugin:window|close', args: {} },
      { cmd: 'plugin:window|start_dragging', args: {} },
      { cmd: 'plugin:window|set_fullscreen', args: { value: true } },
    ]);
  });
});

describe('calls whose large reply may come as an address', () => {
  type Host = { invokeRaw?: (cmd: string, args: unknown) => Promise<unknown> };
  const host = () => (globalThis as unknown as { window: { __TESSELLANE__: Host } }).window.__TESSELLANE__;
  it.each<[string, Host['invokeRaw'], unknown, unknown[]]>([
    ['a host without them gives the value', undefined, { value: [1] }, [[1]]],
    ['a value that came with the reply', async () => ({ value: [2] }), { value: [2] }, [[2]]],
    ['an address, heard by no listener', async () => ({ url: 'ipc://localhost/t' }), { url: 'ipc://localhost/t' }, []],
  ])('%s', async (_name, raw, reply, heard) => {
    answer = [1];
    host().invokeRaw = raw;
    const values: unknown[] = [];
    const stop = api.onCommandDone((_c, _a, v) => values.push(v));
    try {
      expect(await api.invokeRaw('list_all_sessions')).toEqual(reply);
    } finally {
      stop();
    }
    expect(values).toEqual(heard);
  });

  it.each<[string, Host['invokeRaw'], unknown]>([
    [
      'a refusal as the text sent',
      async () => {
        throw 'database error: disk I/O error';
      },
      'database error: disk I/O error',
    ],
    [
      'neither value nor address as a clear text',
      async () => ({}),
      'the reply to list_all_sessions had neither a value nor an address',
    ],
  ])('rejects %s', async (_name, raw, text) => {
    host().invokeRaw = raw;
    await expect(api.invokeRaw('list_all_sessions')).rejects.toBe(text);
  });
});

describe('the native side is called only through the wrappers', () => {
  // Each module of the page as text, so that a call of the bridge made past the wrappers shows.
  const sources = import.meta.glob<string>('../../src/**/*.{ts,tsx}', {
    query: '?raw',
    import: 'default',
    eager: true,
  });
  it('no module outside api/ calls the bridge itself', () => {
    const direct = Object.entries(sources)
      .filter(([path]) => !path.startsWith('../../src/api/'))
      .filter(([, text]) => /\binvoke(?:Raw)?\s*(?:<[^>]*>)?\s*\(/.test(text) || /__TESSELLANE__/.test(text))
      .map(([path]) => path);
    expect(sources['../../src/api/commands.ts']).toContain("'create_session'");
    expect(direct).toEqual([]);
  });
});
