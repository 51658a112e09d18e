// The session summary stored as summary_json.
import type { TestType } from '../api/types';
import type { Trial } from '../api/types';
import { goodOutcome, OUTCOMES, type Outcome } from '../outcomes';
import { mean, median, sd } from '../statistics';
import { temporalSign, type Eye } from './eye';

export interface ScoredTrial {
  trial_index: number;
  is_catch: boolean;
  outcome: Outcome;
  rt_ms: number | null;
  stim: { x_deg?: number; y_deg?: number; blind_spot_check?: boolean } | null;
}

/** Stored trials as the scoring reads them (the database admits only the known outcomes). */
export function scoreStored(trials: Trial[]): ScoredTrial[] {
  return trials.map((t) => {
    let stim: ScoredTrial['stim'] = null;
    try {
      stim = JSON.parse(t.stim_json) as ScoredTrial['stim'];
    } catch {
      stim = null;
    }
    return { trial_index: t.trial_index, is_catch: t.is_catch, outcome: t.outcome as Outcome, rt_ms: t.rt_ms, stim };
  });
}

interface RtStats {
  n: number;
  mean_ms: number | null;
  median_ms: number | null;
  sd_ms: number | null;
  fastest10_ms: number | null;
  slowest10_ms: number | null;
  lapses: number;
  response_speed: number | null;
}

export interface LocationResult {
  x_deg: number;
  y_deg: number;
  presented: number;
  seen: number;
}

export interface VisualFieldSummary {
  /** The eye tested; absent in summaries stored before the eye was chosen. */
  eye?: Eye;
  locations: LocationResult[];
  /** Nasal and temporal for one eye; left and right with both eyes (or none known). */
  quadrants: Record<
    'superior_nasal' | 'superior_temporal' | 'inferior_nasal' | 'inferior_temporal' | string,
    { presented: number; seen: number }
  >;
  /** Catch trials (nothing shown) and the presses during them. */
  catch_trials?: number;
  false_positives?: number;
  false_positive_rate: number | null;
  /** Blind-spot checks and the ones seen: a seen check means the eye left fixation. */
  blind_spot_checks?: number;
  fixation_losses: number;
  fixation_loss_rate: number | null;
  /** `assessed` is absent in summaries stored before it; read them with assessReliability. */
  reliability: { fixation_losses_high: boolean; false_positives_high: boolean; reliable: boolean; assessed?: boolean };
}

/** The reliability indices of a field and where they are flagged. */
export const FIXATION_LOSS_FLAG = 0.2;
export const FALSE_POSITIVE_FLAG = 0.33;
/** Fewer checks than these say too little for an index to count. */
const MIN_BLIND_SPOT_CHECKS = 3;
const MIN_CATCH_TRIALS = 3;

type ReliabilityState = 'reliable' | 'doubtful' | 'not assessed';

interface Assessment {
  state: ReliabilityState;
  /** Why it could not be assessed; empty otherwise. */
  reasons: string[];
}

const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

/** An index counts once it rests on its minimum of checks; a summary without the count is read by its rate. */
const counts = (rate: number | null, n: number | undefined, min: number): rate is number =>
  rate !== null && n !== 0 && !(n !== undefined && n < min);

type Indices = Pick<
  VisualFieldSummary,
  'blind_spot_checks' | 'fixation_loss_rate' | 'catch_trials' | 'false_positive_rate'
>;

/** Flagged high only where the index counts at all: a flag never says more than "not assessed" allows. */
export function fixationLossesHigh(vf: Indices): boolean {
  const rate = vf.fixation_loss_rate ?? null;
  return counts(rate, vf.blind_spot_checks, MIN_BLIND_SPOT_CHECKS) && rate >= FIXATION_LOSS_FLAG;
}

export function falsePositivesHigh(vf: Indices): boolean {
  const rate = vf.false_positive_rate ?? null;
  return counts(rate, vf.catch_trials, MIN_CATCH_TRIALS) && rate >= FALSE_POSITIVE_FLAG;
}

/**
 * Whether a field's reliability was assessed, and how it came out. An index flagged high makes
 * the field doubtful; an index that was not computed, or rests on fewer checks than its minimum,
 * leaves it "not assessed", never "reliable". Reads older summaries from their counts.
 */
export function assessReliability(
  vf: Pick<
    VisualFieldSummary,
    'eye' | 'blind_spot_checks' | 'fixation_loss_rate' | 'catch_trials' | 'false_positive_rate'
  >,
): Assessment {
  const reasons: string[] = [];
  const index = (rate: number | null, n: number | undefined, min: number, none: string, few: (n: number) => string) => {
    if (rate === null || n === 0) reasons.push(none);
    else if (n !== undefined && n < min) reasons.push(few(n));
  };
  index(
    vf.fixation_loss_rate ?? null,
    vf.blind_spot_checks,
    MIN_BLIND_SPOT_CHECKS,
    vf.eye === 'both'
      ? 'fixation losses were not checked: with both eyes open there is no blind spot to check'
      : 'fixation losses were not checked: no blind-spot check was presented',
    (n) =>
      `fixation losses rest on ${plural(n, 'blind-spot check', 'blind-spot checks')}, and at least ${MIN_BLIND_SPOT_CHECKS} are needed`,
  );
  index(
    vf.false_positive_rate ?? null,
    vf.catch_trials,
    MIN_CATCH_TRIALS,
    'false positives were not checked: no catch trial was presented',
    (n) =>
      `false positives rest on ${plural(n, 'catch trial', 'catch trials')}, and at least ${MIN_CATCH_TRIALS} are needed`,
  );
  if (fixationLossesHigh(vf) || falsePositivesHigh(vf)) return { state: 'doubtful', reasons: [] };
  return reasons.length ? { state: 'not assessed', reasons } : { state: 'reliable', reasons: [] };
}

/** "reliable", "doubtful", or "not assessed: " and why. */
export function reliabilityText(a: Assessment): string {
  return a.state === 'not assessed' ? `not assessed: ${a.reasons.join('; ')}` : a.state;
}

export interface Summary {
  test_type: TestType;
  counts: Record<Outcome, number>;
  trials: number;
  rt: RtStats;
  mean_ms: number | null;
  median_ms: number | null;
  accuracy: number | null;
  visual_field?: VisualFieldSummary;
}

export const LAPSE_MS = 500;

export function rtStats(rts: number[]): RtStats {
  const sorted = rts.slice().sort((a, b) => a - b);
  const tenth = Math.max(1, Math.round(sorted.length * 0.1));
  return {
    n: sorted.length,
    mean_ms: mean(sorted),
    median_ms: median(sorted),
    sd_ms: sd(sorted),
    fastest10_ms: sorted.length ? mean(sorted.slice(0, tenth)) : null,
    slowest10_ms: sorted.length ? mean(sorted.slice(-tenth)) : null,
    lapses: sorted.filter((v) => v >= LAPSE_MS).length,
    response_speed: sorted.length ? mean(sorted.map((v) => 1000 / v)) : null,
  };
}

function quadrantOf(x: number, y: number, eye: Eye | undefined): string {
  // Screen y grows downwards: negative y is the upper field.
  const side = eye ? temporalSign(eye) : 0;
  const horizontal = side === 0 ? (x < 0 ? 'left' : 'right') : Math.sign(x) === side ? 'temporal' : 'nasal';
  return `${y < 0 ? 'superior' : 'inferior'}_${horizontal}`;
}

function visualFieldSummary(trials: ScoredTrial[], eye: Eye | undefined): VisualFieldSummary {
  const byLocation = new Map<string, LocationResult>();
  const quadrants: Record<string, { presented: number; seen: number }> = {};
  let catches = 0;
  let falsePositives = 0;
  let checks = 0;
  let losses = 0;
  for (const t of trials) {
    if (t.is_catch) {
      catches++;
      if (t.outcome === 'false_alarm') falsePositives++;
      continue;
    }
    if (!t.stim || t.stim.x_deg === undefined || t.stim.y_deg === undefined) continue;
    if (t.stim.blind_spot_check) {
      checks++;
      if (t.outcome === 'false_alarm') losses++;
      continue;
    }
    if (t.outcome === 'aborted') continue;
    const seen = t.outcome === 'hit' ? 1 : 0;
    const key = `${t.stim.x_deg},${t.stim.y_deg}`;
    const loc = byLocation.get(key) ?? { x_deg: t.stim.x_deg, y_deg: t.stim.y_deg, presented: 0, seen: 0 };
    loc.presented++;
    loc.seen += seen;
    byLocation.set(key, loc);
    const q = (quadrants[quadrantOf(t.stim.x_deg, t.stim.y_deg, eye)] ??= { presented: 0, seen: 0 });
    q.presented++;
    q.seen += seen;
  }
  const fpRate = catches ? falsePositives / catches : null;
  const lossRate = checks ? losses / checks : null;
  const indices = {
    eye,
    blind_spot_checks: checks,
    fixation_loss_rate: lossRate,
    catch_trials: catches,
    false_positive_rate: fpRate,
  };
  const assessed = assessReliability(indices);
  return {
    ...(eye ? { eye } : {}),
    locations: [...byLocation.values()].sort((a, b) => a.y_deg - b.y_deg || a.x_deg - b.x_deg),
    quadrants,
    catch_trials: catches,
    false_positives: falsePositives,
    false_positive_rate: fpRate,
    blind_spot_checks: checks,
    fixation_losses: losses,
    fixation_loss_rate: lossRate,
    reliability: {
      fixation_losses_high: fixationLossesHigh(indices),
      false_positives_high: falsePositivesHigh(indices),
      reliable: assessed.state === 'reliable',
      assessed: assessed.state !== 'not assessed',
    },
  };
}

export function summarize(testType: TestType, trials: ScoredTrial[], eye?: Eye): Summary {
  const counts = Object.fromEntries(OUTCOMES.map((o) => [o, 0])) as Record<Outcome, number>;
  for (const t of trials) counts[t.outcome]++;
  const good = goodOutcome(testType);
  const rts = trials.filter((t) => !t.is_catch && t.outcome === good && t.rt_ms !== null).map((t) => t.rt_ms as number);
  const stats = rtStats(rts);
  const judged = trials.filter((t) => t.outcome !== 'aborted');
  // "correct" is also a withheld catch trial and an unseen blind-spot check; a catch trial is
  // right only when withheld.
  const right = judged.filter((t) => t.outcome === 'correct' || (!t.is_catch && t.outcome === good)).length;
  const summary: Summary = {
    test_type: testType,
    counts,
    trials: trials.length,
    rt: stats,
    mean_ms: stats.mean_ms,
    median_ms: stats.median_ms,
    accuracy: judged.length ? right / judged.length : null,
  };
  if (testType === 'visual_field') summary.visual_field = visualFieldSummary(trials, eye);
  return summary;
}

export interface Delta {
  key: string;
  current: number | null;
  previous: number | null;
  delta: number | null;
  /** better when lower reaction times / higher accuracy; null when either side is missing. */
  better: boolean | null;
}

const LOWER_IS_BETTER = new Set([
  'mean_ms',
  'median_ms',
  'sd_ms',
  'lapses',
  'false_positive_rate',
  'fixation_loss_rate',
]);

/** Changes between two summaries for the comparison tiles. */
export function compareSummaries(current: Summary, previous: Summary): Delta[] {
  const pick = (s: Summary): Record<string, number | null> => ({
    mean_ms: s.rt.mean_ms,
    median_ms: s.rt.median_ms,
    sd_ms: s.rt.sd_ms,
    lapses: s.rt.lapses,
    accuracy: s.accuracy,
    false_positive_rate: s.visual_field?.false_positive_rate ?? null,
    fixation_loss_rate: s.visual_field?.fixation_loss_rate ?? null,
  });
  const a = pick(current);
  const b = pick(previous);
  return Object.keys(a)
    .filter((k) => a[k] !== null || b[k] !== null)
    .map((key) => {
      const cur = a[key];
      const prev = b[key];
      const delta = cur !== null && prev !== null ? cur - prev : null;
      const better = delta === null || delta === 0 ? null : LOWER_IS_BETTER.has(key) ? delta < 0 : delta > 0;
      return { key, current: cur, previous: prev, delta, better };
    });
}

/** A location counts as seen when at least half of its presentations were seen. */
export function locationSeen(l: LocationResult): boolean {
  return l.presented > 0 && l.seen / l.presented >= 0.5;
}

interface FieldChange {
  newly_missed: LocationResult[];
  newly_seen: LocationResult[];
  still_seen: number;
  still_missed: number;
  /** Tested in only one of the two sessions. */
  not_compared: number;
  seen_now: number;
  seen_then: number;
}

/** What changed between two fields, location by location. */
export function compareFields(current: VisualFieldSummary, previous: VisualFieldSummary): FieldChange {
  const key = (l: LocationResult) => `${l.x_deg},${l.y_deg}`;
  const before = new Map(previous.locations.map((l) => [key(l), l]));
  const out: FieldChange = {
    newly_missed: [],
    newly_seen: [],
    still_seen: 0,
    still_missed: 0,
    not_compared: 0,
    seen_now: current.locations.filter(locationSeen).length,
    seen_then: previous.locations.filter(locationSeen).length,
  };
  const matched = new Set<string>();
  for (const l of current.locations) {
    const then = before.get(key(l));
    if (!then) {
      out.not_compared++;
      continue;
    }
    matched.add(key(l));
    const now = locationSeen(l);
    const was = locationSeen(then);
    if (now && was) out.still_seen++;
    else if (!now && !was) out.still_missed++;
    else if (now) out.newly_seen.push(l);
    else out.newly_missed.push(l);
  }
  out.not_compared += previous.locations.filter((l) => !matched.has(key(l))).length;
  return out;
}

const num = (x: unknown): number | null => (typeof x === 'number' && Number.isFinite(x) ? x : null);

/** A stored summary_json read for display and comparison; what an older summary lacks is null. */
export function readSummary(json: string | null | undefined): Summary | null {
  if (!json) return null;
  let v: unknown;
  try {
    v = JSON.parse(json);
  } catch {
    return null;
  }
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  const rt = (typeof o.rt === 'object' && o.rt !== null ? o.rt : {}) as Record<string, unknown>;
  const counts = Object.fromEntries(
    OUTCOMES.map((k) => [k, num((o.counts as Record<string, unknown> | undefined)?.[k]) ?? 0]),
  ) as Record<Outcome, number>;
  const vf =
    typeof o.visual_field === 'object' && o.visual_field !== null ? (o.visual_field as VisualFieldSummary) : undefined;
  const mean_ms = num(rt.mean_ms) ?? num(o.mean_ms);
  const median_ms = num(rt.median_ms) ?? num(o.median_ms);
  return {
    test_type: o.test_type as TestType,
    counts,
    trials: num(o.trials) ?? 0,
    rt: {
      n: num(rt.n) ?? 0,
      mean_ms,
      median_ms,
      sd_ms: num(rt.sd_ms),
      fastest10_ms: num(rt.fastest10_ms),
      slowest10_ms: num(rt.slowest10_ms),
      lapses: num(rt.lapses) as number,
      response_speed: num(rt.response_speed),
    },
    mean_ms,
    median_ms,
    accuracy: num(o.accuracy),
    ...(vf && Array.isArray(vf.locations) ? { visual_field: vf } : {}),
  };
}
