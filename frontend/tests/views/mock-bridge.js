// An in-memory stand-in for the native side, installed before the page's script runs.
// It answers the 28 commands with the native texts for the refusals the views show, and the
// plug-in calls the page makes. Tests steer it through window.__mock.
(() => {
  const now = () => new Date().toISOString().replace('Z', '+00:00');
  const dbNow = () => new Date().toISOString().slice(0, 19).replace('T', ' ');
  let seq = 0;
  const uuid = () => {
    seq += 1;
    const h = seq.toString(16).padStart(12, '0');
    return `00000000-0000-4000-8000-${h}`;
  };
  const WS =
    /^[\s\u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|[\s\u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$/g;
  const trim = (s) => s.replace(WS, '');
  const TEST_TYPES = ['peripheral_rt', 'central_rt', 'visual_field', 'choice_rt'];

  const db = { patients: [], protocols: [], sessions: [], trials: [], settings: new Map() };
  let trialId = 0;
  const mock = {
    db,
    calls: [],
    /** Answers of the native dialogs, consumed in order; undefined means "cancelled". */
    dialogs: { save: [], open: [] },
    /** Commands that fail with the given text, once each. */
    failures: {},
    /** Commands that fail with the given text every time, until taken out. */
    failing: {},
    /** Commands answered only after the given milliseconds, as a busy native side would. */
    slow: {},
    update: null,
    version: '0.1.0',
    dataPath: '/home/clinic/.local/share/com.tessellane.app/tessellane.db',
    /** What describe_backup answers; empty, like what the stand-in restore leaves. */
    backupContents: { patients: 0, sessions: 0, latest_record_at: null },
    savedFiles: [],
    listeners: new Map(),
  };
  window.__mock = mock;

  const byBytes = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
  const copy = (x) => JSON.parse(JSON.stringify(x));
  const checkJson = (text) => {
    try {
      JSON.parse(text);
      return null;
    } catch (e) {
      return text.trim() === '' ? 'EOF while parsing a value at line 1 column 0' : String(e.message);
    }
  };
  const getPatient = (id) => {
    const p = db.patients.find((x) => x.id === id);
    if (!p) throw `patient ${id}`;
    return p;
  };
  const getProtocol = (id) => {
    const p = db.protocols.find((x) => x.id === id);
    if (!p) throw `protocol ${id}`;
    return p;
  };
  const getSession = (id) => {
    const s = db.sessions.find((x) => x.id === id);
    if (!s) throw `session ${id}`;
    return s;
  };
  const patientFrom = (input, id, old) => ({
    id,
    external_id: input.external_id ?? null,
    first_name: trim(input.first_name),
    last_name: trim(input.last_name),
    dob: input.dob ?? null,
    notes: input.notes ?? '',
    archived: old ? old.archived : false,
    created_at: old ? old.created_at : dbNow(),
    updated_at: dbNow(),
  });

  const commands = {
    get_setting: ({ key }) => (db.settings.has(key) ? db.settings.get(key) : null),
    set_setting: ({ key, valueJson }) => {
      db.settings.set(key, valueJson);
      return null;
    },
    reset_settings: () => {
      db.settings.clear();
      return null;
    },

    get_patient: ({ id }) => getPatient(id),
    list_patients: ({ includeArchived }) => {
      if (typeof includeArchived !== 'boolean') throw 'invalid args `includeArchived` for command `list_patients`';
      return db.patients
        .filter((p) => includeArchived || !p.archived)
        .sort((a, b) => byBytes(a.last_name, b.last_name) || byBytes(a.first_name, b.first_name));
    },
    create_patient: ({ input }) => {
      if (!trim(input.first_name) && !trim(input.last_name)) throw 'patient needs a name';
      const p = patientFrom(input, uuid());
      db.patients.push(p);
      return p;
    },
    update_patient: ({ id, input }) => {
      const old = getPatient(id);
      const p = patientFrom(input, id, old);
      db.patients[db.patients.indexOf(old)] = p;
      return p;
    },
    archive_patient: ({ id, archived }) => {
      const p = getPatient(id);
      p.archived = archived;
      p.updated_at = dbNow();
      return null;
    },

    get_protocol: ({ id }) => getProtocol(id),
    list_protocols: () =>
      db.protocols
        .filter((p) => !p.archived)
        .sort((a, b) => Number(b.is_builtin) - Number(a.is_builtin) || byBytes(a.name, b.name)),
    save_protocol: ({ id, input }) => {
      const bad = checkJson(input.params_json);
      if (bad) throw `protocol params is not valid JSON: ${bad}`;
      if (id === null || id === undefined) {
        if (!TEST_TYPES.includes(input.test_type)) throw 'database error: CHECK constraint failed: test_type IN (...)';
        const p = {
          id: uuid(),
          name: input.name,
          test_type: input.test_type,
          params_json: input.params_json,
          is_builtin: false,
          archived: false,
          created_at: dbNow(),
        };
        db.protocols.push(p);
        return p;
      }
      const p = getProtocol(id);
      if (p.is_builtin) throw 'built-in protocols cannot be edited; save a copy';
      Object.assign(p, { name: input.name, test_type: input.test_type, params_json: input.params_json });
      return p;
    },
    archive_protocol: ({ id }) => {
      const p = getProtocol(id);
      if (p.is_builtin) throw 'built-in protocols cannot be archived';
      p.archived = true;
      return null;
    },
    seed_builtin_protocols: ({ defs }) => {
      for (const [name, test_type, params_json] of defs) {
        const old = db.protocols.find((p) => p.is_builtin && p.name === name);
        if (!old) {
          if (TEST_TYPES.includes(test_type))
            db.protocols.push({
              id: uuid(),
              name,
              test_type,
              params_json,
              is_builtin: true,
              archived: false,
              created_at: dbNow(),
            });
        } else if (old.params_json !== params_json) {
          Object.assign(old, { params_json, test_type });
        }
      }
      return null;
    },

    create_session: ({ input }) => {
      getPatient(input.patient_id);
      const s = {
        id: uuid(),
        patient_id: input.patient_id,
        protocol_id: input.protocol_id ?? null,
        protocol_snapshot_json: input.protocol_snapshot_json,
        test_type: input.test_type,
        session_label: input.session_label,
        rng_seed: input.rng_seed,
        started_at: now(),
        completed_at: null,
        status: 'in_progress',
        calibration_json: input.calibration_json,
        environment_json: input.environment_json ?? null,
        summary_json: null,
        readiness_json: input.readiness_json ?? null,
      };
      db.sessions.push(s);
      return s;
    },
    complete_session: ({ sessionId, trials, summaryJson, status }) => {
      if (status !== 'completed' && status !== 'aborted') throw `bad session status ${status}`;
      const s = db.sessions.find((x) => x.id === sessionId && x.status === 'in_progress');
      if (!s) throw `session ${sessionId} was not found or is already finalized`;
      for (const t of trials) db.trials.push({ ...t, id: ++trialId, session_id: sessionId });
      Object.assign(s, { status, completed_at: now(), summary_json: summaryJson });
      return s;
    },
    discard_session: ({ sessionId }) => {
      db.sessions = db.sessions.filter((s) => !(s.id === sessionId && s.status === 'in_progress'));
      db.trials = db.trials.filter((t) => db.sessions.some((s) => s.id === t.session_id));
      return null;
    },
    refresh_session_summary: ({ sessionId, summaryJson }) => {
      const bad = checkJson(summaryJson);
      if (bad) throw `summary is not valid JSON: ${bad}`;
      const s = db.sessions.find((x) => x.id === sessionId && x.status !== 'in_progress');
      if (s) s.summary_json = summaryJson;
      return null;
    },
    get_session_with_trials: ({ id }) => {
      const s = getSession(id);
      const trials = db.trials.filter((t) => t.session_id === id).sort((a, b) => a.trial_index - b.trial_index);
      return { ...s, trials };
    },
    list_sessions_for_patient: ({ patientId }) =>
      db.sessions.filter((s) => s.patient_id === patientId).sort((a, b) => byBytes(b.started_at, a.started_at)),
    list_all_sessions: () => [...db.sessions].sort((a, b) => byBytes(b.started_at, a.started_at)),
    find_comparison_session: ({ patientId, testType, label, excludeSession, before }) =>
      db.sessions
        .filter(
          (s) =>
            s.patient_id === patientId &&
            s.test_type === testType &&
            s.session_label === label &&
            s.status === 'completed' &&
            s.id !== (excludeSession ?? '') &&
            (before == null || s.started_at < before),
        )
        .sort((a, b) => byBytes(b.started_at, a.started_at))[0] ?? null,

    backup_database: ({ dest }) => {
      mock.backups = [...(mock.backups ?? []), dest];
      return null;
    },
    restore_database: ({ src }) => {
      if (!src.endsWith('.db')) throw 'that file is not a Tessellane backup';
      db.patients = [];
      db.sessions = [];
      db.trials = [];
      db.protocols = [];
      db.settings.clear();
      return null;
    },
    describe_backup: ({ src }) => {
      if (!src.endsWith('.db')) throw 'that file is not a Tessellane backup';
      return mock.backupContents;
    },
    erase_all_data: ({ confirmation }) => {
      if (confirmation !== 'ERASE') throw 'confirmation phrase did not match';
      db.patients = [];
      db.sessions = [];
      db.trials = [];
      db.protocols = [];
      db.settings.clear();
      return null;
    },
    save_binary_file: ({ path, contents }) => {
      if (!Array.isArray(contents) || contents.some((b) => !Number.isInteger(b) || b < 0 || b > 255))
        throw 'invalid args `contents` for command `save_binary_file`';
      if (path.startsWith('/missing/')) throw 'io error: No such file or directory (os error 2)';
      mock.savedFiles.push({ path, contents });
      return null;
    },
    set_data_location: ({ destDir }) => {
      mock.dataPath = `${destDir.replace(/\/+$/, '')}/tessellane.db`;
      return null;
    },
    get_data_file_path: () => mock.dataPath,

    'plugin:window|minimize': () => null,
    'plugin:window|toggle_maximize': () => {
      mock.maximized = !mock.maximized;
      return null;
    },
    'plugin:window|close': () => null,
    'plugin:window|start_dragging': () => null,
    'plugin:window|is_maximized': () => !!mock.maximized,
    'plugin:window|set_fullscreen': () => null,
    'plugin:dialog|save': () => mock.dialogs.save.shift() ?? null,
    'plugin:dialog|open': () => mock.dialogs.open.shift() ?? null,
    'plugin:dialog|message': () => null,
    'plugin:app|version': () => mock.version,
    'plugin:log|log': () => null,
    'plugin:process|restart': () => null,
    'plugin:updater|check': () => mock.update,
    'plugin:updater|download_and_install': async () => {
      const send = (p) => {
        for (const [, l] of mock.listeners) if (l.event === 'updater://download-progress') l.cb(p);
      };
      send({ event: 'Started', data: { contentLength: 1000 } });
      await new Promise((r) => setTimeout(r, 50));
      send({ event: 'Progress', data: { chunkLength: 400 } });
      await new Promise((r) => setTimeout(r, 50));
      if (mock.updateFails) throw mock.updateFails;
      send({ event: 'Progress', data: { chunkLength: 600 } });
      send({ event: 'Finished' });
      return null;
    },
  };

  let listenerId = 0;
  window.__TESSELLANE__ = {
    async invoke(cmd, args = {}) {
      mock.calls.push({ cmd, args: copy(args) });
      await new Promise((r) => setTimeout(r, mock.slow[cmd] ?? 5));
      if (mock.failures[cmd]) {
        const f = mock.failures[cmd];
        delete mock.failures[cmd];
        throw f;
      }
      if (mock.failing[cmd]) throw mock.failing[cmd];
      const fn = commands[cmd];
      if (!fn) throw cmd.startsWith('plugin:') ? `Command ${cmd} not allowed by ACL` : `command ${cmd} not found`;
      return copy(await fn(args));
    },
    async listen(event, cb) {
      listenerId += 1;
      mock.listeners.set(listenerId, { event, cb });
      return listenerId;
    },
    unlisten(id) {
      mock.listeners.delete(id);
    },
    emit() {},
  };

  /**
   * Makes the mock a host that hands the replies of `cmds` over as one-shot addresses the test
   * server serves. mock.addressed[cmd] replaces the next such reply's text; null gives an address
   * that serves nothing. With mock.holdAt set, the serving stops after that many bytes until
   * mock.release() is called. mock.prepared[cmd] names a reply text the test server was given
   * (prepareReply) to serve instead of the mock's own answer, which is then not computed.
   */
  mock.addressed = {};
  mock.prepared = {};
  mock.holdAt = null;
  mock.held = [];
  mock.release = () => Promise.all(mock.held.splice(0).map((t) => fetch(`/__release/${t}`, { method: 'POST' })));
  mock.answerByAddress = (cmds) => {
    window.__TESSELLANE__.invokeRaw = async (cmd, args = {}) => {
      const query = new URLSearchParams();
      if (mock.holdAt !== null) query.set('hold', String(mock.holdAt));
      let body;
      if (cmds.includes(cmd) && !(cmd in mock.addressed) && cmd in mock.prepared) {
        mock.calls.push({ cmd, args: copy(args) });
        query.set('from', mock.prepared[cmd]);
        body = '';
      } else {
        const value = await window.__TESSELLANE__.invoke(cmd, args);
        if (!cmds.includes(cmd)) return { value };
        body = cmd in mock.addressed ? mock.addressed[cmd] : JSON.stringify(value);
      }
      delete mock.addressed[cmd];
      const search = String(query) ? `?${query}` : '';
      let token = 'none';
      if (body !== null) {
        const posted = await fetch(`/__reply${search}`, { method: 'POST', body });
        token = await posted.text();
        if (!posted.ok) throw token;
      }
      if (mock.holdAt !== null) mock.held.push(token);
      return { url: `${location.origin}/__reply/${token}` };
    };
  };
})();
