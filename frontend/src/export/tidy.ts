// Tidy tables of sessions and trials: one column per recorded value, the same columns for every
// test type (empty where a value does not apply), snake_case names, keys by name.
import type { Patient, Session, SessionWithTrials, Trial } from '../api/types';
import { keyName, parseJsonObject, snapshotName } from '../format';
import { OUTCOMES } from '../outcomes';
import { sessionEye } from '../procedures/eye';
import {
  assessReliability,
  falsePositivesHigh,
  fixationLossesHigh,
  type VisualFieldSummary,
} from '../procedures/scoring';
import { readRun, RUN_QUALITY_COLUMNS, runQualityCells } from '../procedures/runquality';
import { csvLine, measuredMs, type Cell } from './csv';
import { isPlainObject } from '../objects';

export const SESSION_COLUMNS = [
  'session_id',
  'patient_id',
  'external_id',
  'eye',
  'test_type',
  'protocol',
  'session_label',
  'session_status',
  'started_at',
  'completed_at',
] as const;

/** What SESSION_COLUMNS say of a session: a slim session item has it all but the patient's id. */
type SessionHead = Pick<
  Session,
  'id' | 'patient_id' | 'test_type' | 'session_label' | 'status' | 'started_at' | 'completed_at'
> & {
  eye?: string | null;
  protocol_name: string | null;
};

function sessionHeadCells(s: SessionHead, patient: Pick<Patient, 'external_id'> | null | undefined): Cell[] {
  return [
    s.id,
    s.patient_id,
    patient?.external_id ?? null,
    s.eye ?? null,
    s.test_type,
    s.protocol_name,
    s.session_label,
    s.status,
    s.started_at,
    s.completed_at,
  ];
}

export function sessionCells(s: Session, patient: Pick<Patient, 'external_id'> | null | undefined): Cell[] {
  return sessionHeadCells({ ...s, eye: sessionEye(s), protocol_name: snapshotName(s) }, patient);
}

// What the procedures record of a stimulus and beside it; anything else goes to *_other as JSON.
const STIM_KEYS = [
  'x_deg',
  'y_deg',
  'size_deg',
  'color',
  'shape',
  'kind',
  'contrast',
  'duration_ms',
  'blind_spot_check',
] as const;
const EXTRA_KEYS = ['foreperiod_ms', 'expected_key', 'window_ts_ms', 'response_ts_ms', 'onset_delay_ms'] as const;

/** A trial row carries its session's cells but the completion: the first this many. */
const TRIAL_SESSION_CELLS = 9;

export const TRIAL_COLUMNS = [
  ...SESSION_COLUMNS.slice(0, TRIAL_SESSION_CELLS),
  'trial_id',
  'trial_index',
  'trial_number',
  'is_catch',
  'outcome',
  'rt_ms',
  'response_key',
  'expected_key',
  'onset_ts_ms',
  'foreperiod_ms',
  'window_ts_ms',
  'response_ts_ms',
  'frame_drops',
  ...STIM_KEYS.map((k) => (k === 'blind_spot_check' ? k : `stim_${k}`)),
  'stim_other',
  'extra_other',
  // How the run went, beside each trial: the order the trials came in shows a trial run again.
  'onset_frame_clock_lag_ms',
  'presented_order',
  'rerun_after_pause',
  'run_interruptions_recorded',
  'run_interruptions',
  'run_interrupted_ms',
  'run_recovered',
  'run_timing_flagged',
] as const;

/** What a trial row says of its run; absent, its cells are empty. */
interface TrialRun {
  /** Position among the session's trials in the order they were presented, from 1. */
  order: number;
  rerun: boolean;
  /** The session's run-condition cells, the same on each of its rows. */
  session: Cell[];
}

const scalar = (v: unknown): Cell =>
  v === null || v === undefined || typeof v === 'string' || typeof v === 'number' || typeof v === 'boolean'
    ? v
    : JSON.stringify(v);

/** The stored JSON split into the known keys; the rest (or a text that is no object) kept whole. */
function split(json: string | null, keys: readonly string[]): { known: Record<string, unknown>; other: string | null } {
  if (json === null || json.trim() === 'null') return { known: {}, other: null };
  const o = parseJsonObject(json);
  if (!o) return { known: {}, other: json };
  const rest: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(o)) if (!keys.includes(k)) rest[k] = v;
  return { known: o, other: Object.keys(rest).length ? JSON.stringify(rest) : null };
}

/** One row of TRIAL_COLUMNS; `session` is sessionCells() of the trial's session. */
function trialCells(session: Cell[], t: Trial, run?: TrialRun): Cell[] {
  const stim = split(t.stim_json, STIM_KEYS);
  const extra = split(t.extra_json, EXTRA_KEYS);
  const e = (k: string) => scalar(extra.known[k]);
  return [
    ...session.slice(0, TRIAL_SESSION_CELLS),
    // The reaction time is the response's stamp less the onset's, and as exact as they are. The
    // stored index counts from 0; people count trials from 1, as the views and the report do.
    t.id,
    t.trial_index,
    t.trial_index + 1,
    t.is_catch,
    t.outcome,
    measuredMs(t.rt_ms, t.onset_ts_ms),
    keyName(t.response_key),
    typeof extra.known.expected_key === 'string' ? keyName(extra.known.expected_key) : e('expected_key'),
    t.onset_ts_ms,
    e('foreperiod_ms'),
    e('window_ts_ms'),
    e('response_ts_ms'),
    t.frame_drops,
    ...STIM_KEYS.map((k) => scalar(stim.known[k])),
    stim.other,
    extra.other,
    // Stored as onset_delay_ms; named for what it is, the frame clock's lag.
    e('onset_delay_ms'),
    run?.order ?? null,
    run ? run.rerun : null,
    ...(run?.session ?? Array<Cell>(RUN_CELLS.length).fill(null)),
  ];
}

// The run-condition columns of the summary that each trial row repeats, as run_*.
const RUN_CELLS = ['interruptions_recorded', 'interruptions', 'interrupted_ms', 'recovered', 'timing_flagged'] as const;

/**
 * Trials in the order they were presented. The run stores them in that order and the data file
 * numbers them as stored, so their ids keep it; trials not yet numbered are in it already.
 */
function presentedOrder<T extends Pick<Trial, 'id'>>(trials: readonly T[]): T[] {
  if (trials.some((t) => t.id === null)) return trials.slice();
  return trials.slice().sort((a, b) => (a.id as number) - (b.id as number));
}

/** The rows of a session's trials, as presented, each with what its run went through. */
export function trialRows(s: SessionWithTrials, patient: Pick<Patient, 'external_id'> | null | undefined): Cell[][] {
  const session = sessionCells(s, patient);
  const summary = parseJsonObject(s.summary_json);
  const cells = runQualityCells(summary);
  const runCells = RUN_CELLS.map((k) => cells.get(k) ?? null);
  const interrupted = new Set(
    readRun(s.summary_json)
      .interruptions.filter((i) => i.outcome === 'went_on' && i.trial_index !== null && !i.practice)
      .map((i) => i.trial_index),
  );
  return presentedOrder(s.trials).map((t, i) =>
    trialCells(session, t, { order: i + 1, rerun: interrupted.has(t.trial_index), session: runCells }),
  );
}

// Summary indices in a fixed order (path in the stored summary, column); the RT indices are read
// from "rt" and, for summaries that only have them at the top, from there.
const RT_KEYS = ['n', 'mean_ms', 'median_ms', 'sd_ms', 'fastest10_ms', 'slowest10_ms', 'lapses', 'response_speed'];
const VF_KEYS = [
  'catch_trials',
  'false_positives',
  'false_positive_rate',
  'blind_spot_checks',
  'fixation_losses',
  'fixation_loss_rate',
];
const RELIABILITY_KEYS = ['fixation_losses_high', 'false_positives_high', 'reliable', 'assessed'];
// Nasal and temporal where one eye was tested; left and right with both eyes or none known.
const QUADRANTS = [
  'superior_nasal',
  'superior_temporal',
  'inferior_nasal',
  'inferior_temporal',
  'superior_left',
  'superior_right',
  'inferior_left',
  'inferior_right',
];

const KNOWN_SUMMARY: [path: string[], column: string][] = [
  [['trials'], 'trials'],
  ...OUTCOMES.map((k): [string[], string] => [['counts', k], `n_${k}`]),
  ...RT_KEYS.map((k): [string[], string] => [['rt', k], k === 'n' ? 'rt_n' : k]),
  [['accuracy'], 'accuracy'],
  ...VF_KEYS.map((k): [string[], string] => [['visual_field', k], k]),
  ...RELIABILITY_KEYS.map((k): [string[], string] => [
    ['visual_field', 'reliability', k],
    k === 'assessed' ? 'reliability_assessed' : k,
  ]),
  // Worked out from the counts, for summaries stored before a field could be "not assessed".
  [['visual_field', 'reliability', 'state'], 'reliability'],
  [['visual_field', 'reliability', 'not_assessed'], 'reliability_not_assessed'],
  ...QUADRANTS.flatMap((q) =>
    ['presented', 'seen'].map((m): [string[], string] => [['visual_field', 'quadrants', q, m], `${q}_${m}`]),
  ),
];

/** Copies of what has a column already: the RT indices at the top, the test type, the eye. */
const NOT_INDICES = new Set(['test_type', 'mean_ms', 'median_ms', 'visual_field_eye']);

const snake = (k: string) =>
  k
    .replace(/([a-z0-9])([A-Z])/g, '$1_$2')
    .replace(/[^A-Za-z0-9]+/g, '_')
    .toLowerCase();

function leaves(o: Record<string, unknown>, prefix: string[], out: Map<string, Cell>): void {
  for (const [k, v] of Object.entries(o)) {
    const path = [...prefix, k];
    if (isPlainObject(v)) leaves(v, path, out);
    else if (!Array.isArray(v)) out.set(path.join('.'), scalar(v));
  }
}

/** Every index of a stored summary by column name: the known ones and any others it holds. */
export function summaryIndices(summaryJson: string | null): Map<string, Cell> {
  const s = parseJsonObject(summaryJson);
  const out = new Map<string, Cell>();
  if (!s) return out;
  const all = new Map<string, Cell>();
  leaves(s, [], all);
  for (const [path, column] of KNOWN_SUMMARY) {
    const key = path.join('.');
    let v = all.get(key);
    if (v === undefined && path[0] === 'rt') v = all.get(path[1]);
    all.delete(key);
    if (v !== undefined) out.set(column, v);
  }
  assessedIndices(s, out);
  // What disturbed the run and how it kept time, in fixed columns rather than the raw record.
  for (const [k, v] of runQualityCells(s)) out.set(k, v);
  for (const k of [...all.keys()]) if (k.startsWith('timing.') || k === 'stop_reason') all.delete(k);
  for (const [path, v] of all) {
    const column = snake(path.replace(/\./g, '_'));
    if (!NOT_INDICES.has(column) && !out.has(column)) out.set(column, v);
  }
  return out;
}

/** A field's reliability and flags as its counts bear them out: an index not computed, or on too few checks, is not assessed nor flagged. */
function assessedIndices(s: Record<string, unknown>, out: Map<string, Cell>): void {
  const vf = s.visual_field;
  if (!vf || typeof vf !== 'object' || Array.isArray(vf)) return;
  const a = assessReliability(vf as VisualFieldSummary);
  out.set('fixation_losses_high', fixationLossesHigh(vf as VisualFieldSummary));
  out.set('false_positives_high', falsePositivesHigh(vf as VisualFieldSummary));
  out.set('reliable', a.state === 'not assessed' ? null : a.state === 'reliable');
  out.set('reliability_assessed', a.state !== 'not assessed');
  out.set('reliability', a.state);
  if (a.reasons.length) out.set('reliability_not_assessed', a.reasons.join('; '));
}

export const KNOWN_SUMMARY_COLUMNS = [...KNOWN_SUMMARY.map(([, c]) => c), ...RUN_QUALITY_COLUMNS];

/** The trials of one session as CSV in the columns of TRIAL_COLUMNS. */
export function trialsCsv(s: SessionWithTrials, patient?: Patient | null): string {
  return csvLine(TRIAL_COLUMNS) + trialRows(s, patient).map(csvLine).join('');
}
