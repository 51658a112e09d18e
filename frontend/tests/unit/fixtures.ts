// Records shared by the unit tests.
import type { Session, SessionWithTrials, Trial } from '../../src/api/types';

export const trial = (i: number, extra: Partial<Trial> = {}): Trial => ({
  id: i + 1,
  session_id: 's',
  trial_index: i,
  is_catch: false,
  stim_json: '{"x":1}',
  onset_ts_ms: 1000.5,
  response_key: ' ',
  rt_ms: 250,
  outcome: 'hit',
  frame_drops: 0,
  extra_json: null,
  ...extra,
});

export const session = (trials: Trial[]): SessionWithTrials => ({
  id: 's',
  patient_id: 'p',
  protocol_id: null,
  protocol_snapshot_json: '{"name":"Std"}',
  test_type: 'central_rt',
  session_label: 'pre',
  rng_seed: 42,
  started_at: '2026-03-01T10:00:00+00:00',
  completed_at: '2026-03-01T10:05:00.5+00:00',
  status: 'completed',
  calibration_json: '{}',
  environment_json: null,
  summary_json: '{"median_ms":250}',
  readiness_json: null,
  trials,
});

/** A stored session without its trials; `extra` sets what a case is about. */
export const sess = (id: string, extra: Partial<Session>): Session => ({
  id,
  patient_id: 'p',
  protocol_id: null,
  protocol_snapshot_json: '{}',
  test_type: 'central_rt',
  session_label: 'pre',
  rng_seed: 1,
  started_at: '2026-01-01T00:00:00+00:00',
  completed_at: null,
  status: 'completed',
  calibration_json: '{}',
  environment_json: null,
  summary_json: null,
  readiness_json: null,
  ...extra,
});
