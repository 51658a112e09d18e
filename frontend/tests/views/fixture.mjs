// A small clinic: two patients (one archived), sessions of three test types, two aborted.
// Runs inside the page, after the mock bridge and before the page's script.
export function clinic() {
  const m = window.__mock;
  const db = m.db;
  const p = (id, first, last, extra = {}) => ({
    id,
    external_id: null,
    first_name: first,
    last_name: last,
    dob: null,
    notes: '',
    archived: false,
    created_at: '2026-01-05 09:00:00',
    updated_at: '2026-01-05 09:00:00',
    ...extra,
  });
  db.patients.push(
    p('p-ada', 'Ada', 'Berg', { external_id: 'MRN-1001', dob: '1961-04-12', notes: 'Wears glasses' }),
    p('p-cal', 'Cal', 'Dunn', { external_id: 'MRN-1002' }),
    p('p-eve', 'Eve', 'Old', { archived: true }),
  );
  const snap = (name) => JSON.stringify({ name, params: {} });
  const summary = (median) =>
    JSON.stringify({ median_ms: median, mean_ms: median + 12, accuracy: 0.9, rt: { median_ms: median } });
  const s = (id, patient, type, label, started, status, median) => ({
    id,
    patient_id: patient,
    protocol_id: null,
    protocol_snapshot_json: snap(`${type} protocol`),
    test_type: type,
    session_label: label,
    rng_seed: 42,
    started_at: started,
    completed_at: status === 'in_progress' ? null : started,
    status,
    calibration_json: '{}',
    environment_json: null,
    summary_json: median === null ? null : summary(median),
    readiness_json: null,
  });
  db.sessions.push(
    s('s-1', 'p-ada', 'central_rt', 'pre', '2026-02-01T10:00:00+00:00', 'completed', 310),
    s('s-2', 'p-ada', 'central_rt', 'pre', '2026-03-01T10:00:00+00:00', 'completed', 290),
    s('s-3', 'p-ada', 'choice_rt', 'post', '2026-03-02T10:00:00+00:00', 'completed', 450),
    s('s-4', 'p-cal', 'peripheral_rt', 'pre', '2026-03-03T10:00:00+00:00', 'aborted', null),
    s('s-5', 'p-cal', 'central_rt', 'post', '2026-03-04T10:00:00+00:00', 'aborted', null),
  );
  const outcomes = ['hit', 'hit', 'miss', 'anticipation', 'false_alarm', 'hit'];
  outcomes.forEach((o, i) =>
    db.trials.push({
      id: i + 1,
      session_id: 's-2',
      trial_index: i,
      is_catch: o === 'false_alarm',
      stim_json: '{"x_deg":0,"note":"a, \\"quoted\\" one"}',
      onset_ts_ms: 1000 + i * 2000.5,
      response_key: o === 'miss' ? null : ' ',
      rt_ms: o === 'hit' ? 280 + i * 5 : o === 'anticipation' ? 60 : null,
      outcome: o,
      frame_drops: i === 2 ? 1 : 0,
      extra_json: null,
    }),
  );
}

// The clinic's peripheral session left in progress by an earlier start, with nothing journalled:
// the start offers to discard it.
export function leftover() {
  const s = window.__mock.db.sessions.find((x) => x.id === 's-4');
  Object.assign(s, { status: 'in_progress', completed_at: null });
}

// Small protocols for short runs, a measured screen, and a record of every stimulus onset.
export function bench() {
  const db = window.__mock.db;
  const fp = { dist: 'uniform', min_ms: 250, max_ms: 400 };
  const prot = (id, test_type, params) => ({
    id: `pr-${id}`,
    name: `Bench ${id}`,
    test_type,
    params_json: JSON.stringify(params),
    is_builtin: false,
    archived: false,
    created_at: '2026-01-05 09:00:00',
  });
  db.protocols.push(
    prot('central', 'central_rt', {
      trials: 3,
      practice_trials: 1,
      catch_ratio: 0,
      foreperiod: fp,
      max_rt_ms: 1000,
      min_rt_ms: 60,
      response_keys: [' '],
    }),
    prot('peripheral', 'peripheral_rt', {
      trials: 4,
      practice_trials: 0,
      catch_ratio: 0,
      foreperiod: fp,
      min_rt_ms: 60,
      eccentricities_deg: [5],
      directions_deg: [0, 90, 180, 270],
    }),
    prot('choice', 'choice_rt', { trials: 4, practice_trials: 0, foreperiod: fp, min_rt_ms: 60 }),
    prot('field', 'visual_field', {
      grid_spacing_deg: 6,
      max_eccentricity_deg: 6,
      repetitions: 1,
      catch_ratio: 0,
      blind_spot_checks: 1,
      min_rt_ms: 60,
      stimulus_duration_ms: 150,
      interstimulus: { min_ms: 250, max_ms: 400 },
    }),
    prot('long', 'central_rt', { trials: 5, practice_trials: 0, catch_ratio: 0, foreperiod: fp, min_rt_ms: 60 }),
  );
  db.settings.set(
    'calibration',
    JSON.stringify({
      px_per_mm: 3.78,
      viewing_distance_mm: 500,
      px_per_deg: 33,
      method: 'card',
      calibrated_at: '2026-01-05T09:00:00.000Z',
    }),
  );
  db.settings.set('test_defaults', JSON.stringify({ viewing_distance_cm: 50 }));
  window.__onsets = [];
  window.addEventListener('tessellane:onset', (e) => window.__onsets.push(e.detail));
}

// A clinic's years: 1,000 patients and 100,000 sessions, newest first by index. Session i is
// named "Protocol #i"; Zoé Müller has the 20 sessions with i % 5000 === 17; the oldest
// session belongs to Olga Omega.
export function yearsPatients() {
  const db = window.__mock.db;
  const p = (id, first, last) => ({
    id,
    external_id: `MRN-${id}`,
    first_name: first,
    last_name: last,
    dob: null,
    notes: '',
    archived: false,
    created_at: '2020-01-05 09:00:00',
    updated_at: '2020-01-05 09:00:00',
  });
  for (let i = 0; i < 998; i++) db.patients.push(p(`p${i}`, `First${i}`, `Last${i}`));
  db.patients.push(p('p-zoe', 'Zoé', 'Müller'), p('p-olga', 'Olga', 'Omega'));
}

/** The years' sessions, newest first; self-contained, so that it runs in the page and in Node alike. */
export function yearsSessions() {
  const base = Date.UTC(2026, 0, 1);
  const N = 100000;
  const sessions = [];
  for (let i = 0; i < N; i++) {
    const started = new Date(base - i * 60000).toISOString().replace('Z', '+00:00');
    const patient = i === N - 1 ? 'p-olga' : i % 5000 === 17 ? 'p-zoe' : `p${i % 998}`;
    sessions.push({
      id: `s${i}`,
      patient_id: patient,
      protocol_id: null,
      protocol_snapshot_json: `{"name":"Protocol #${i}","params":{}}`,
      test_type: i % 2 ? 'central_rt' : 'choice_rt',
      session_label: i % 3 ? 'pre' : 'post',
      rng_seed: i,
      started_at: started,
      completed_at: started,
      status: i % 7 ? 'completed' : 'aborted',
      calibration_json: '{}',
      environment_json: null,
      summary_json: `{"median_ms":${200 + (i % 300)}}`,
      readiness_json: null,
    });
  }
  return sessions;
}

export const years = [
  yearsPatients,
  { content: `for (const s of (${yearsSessions})()) window.__mock.db.sessions.push(s);` },
];

// Three visual fields of Ada: a right-eye and a later left-eye baseline, then a right-eye "post".
export function fields() {
  const db = window.__mock.db;
  const loc = (x, y, seen) => ({ x_deg: x, y_deg: y, presented: 1, seen });
  const vf = (eye, locations, extra) => ({
    eye,
    locations,
    quadrants: {},
    catch_trials: 4,
    false_positives: 0,
    false_positive_rate: 0,
    blind_spot_checks: 5,
    fixation_losses: 0,
    fixation_loss_rate: 0,
    reliability: { fixation_losses_high: false, false_positives_high: false, reliable: true },
    ...extra,
  });
  const s = (id, label, started, eye, field) => ({
    id,
    patient_id: 'p-ada',
    protocol_id: null,
    protocol_snapshot_json: JSON.stringify({ name: 'Field protocol', params: {} }),
    test_type: 'visual_field',
    session_label: label,
    rng_seed: 7,
    started_at: started,
    completed_at: started,
    status: 'completed',
    calibration_json: '{}',
    environment_json: JSON.stringify({ eye }),
    readiness_json: null,
    summary_json: JSON.stringify({
      test_type: 'visual_field',
      counts: {},
      trials: 9,
      rt: {},
      accuracy: 0.8,
      visual_field: field,
    }),
  });
  db.sessions.push(
    s(
      'f-1',
      'pre',
      '2026-04-01T10:00:00+00:00',
      'right',
      vf('right', [loc(3, -3, 1), loc(-3, -3, 1), loc(3, 3, 0), loc(-3, 3, 1)]),
    ),
    s(
      'f-2',
      'pre',
      '2026-04-02T10:00:00+00:00',
      'left',
      vf('left', [loc(3, -3, 0), loc(-3, -3, 0), loc(3, 3, 0), loc(-3, 3, 0)]),
    ),
    s(
      'f-3',
      'post',
      '2026-04-03T10:00:00+00:00',
      'right',
      vf('right', [loc(3, -3, 1), loc(-3, -3, 0), loc(3, 3, 1), loc(-3, 3, 1)], {
        false_positives: 2,
        false_positive_rate: 0.5,
        reliability: { fixation_losses_high: false, false_positives_high: true, reliable: false },
      }),
    ),
  );
}
