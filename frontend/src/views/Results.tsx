// The result of a session: statistic tiles, the reaction-time plots, the field map and the
// comparison with earlier sessions. The plots are SVG elements, nothing drawn by script.
import type { Session, SessionWithTrials } from '../api/types';
import { EmptyState } from '../components/controls';
import { formatDateTime, formatMs, formatPercent } from '../format';
import { goodOutcome, OUTCOME_TABLE, OUTCOMES } from '../outcomes';
import { eyeLabel, sessionEye, type Eye } from '../procedures/eye';
import { locationState, mapSides, ringStep, type LocationState } from '../procedures/field';
import { isTestType } from '../api/types';
import { histogram, rtSeries } from '../procedures/results';
import { passedOverText, thenMarkedText } from '../state/comparison';
import { changeText, MEASURES } from '../state/measures';
import {
  assessReliability, compareFields, compareSummaries, falsePositivesHigh, fixationLossesHigh, reliabilityText, scoreStored, FALSE_POSITIVE_FLAG, FIXATION_LOSS_FLAG, LAPSE_MS, locationSeen, readSummary, summarize,
  type Delta, type LocationResult, type ScoredTrial, type Summary, type VisualFieldSummary,
} from '../procedures/scoring';
import { axisTicks, thinLabels } from '../components/plot';
import { RunQuality, RunWarning } from './RunQuality';
import { fieldCoverage, untestedText, type FieldCoverage } from '../procedures/plan';

function scored(s: SessionWithTrials): ScoredTrial[] {
  return scoreStored(s.trials);
}

/** The stored summary, or one worked out from the trials when none is stored. */
function sessionSummary(s: SessionWithTrials): Summary | null {
  const stored = readSummary(s.summary_json);
  if (stored && (stored.visual_field || s.test_type !== 'visual_field')) return stored;
  return isTestType(s.test_type) ? summarize(s.test_type, scored(s), sessionEye(s) ?? undefined) : stored;
}

function Tile(props: { label: string; value: string; testid?: string; flag?: string | null; note?: string | null }) {
  return (
    <div class="stat" data-testid={props.testid}>
      <div class="stat-label">{props.label}</div>
      <div class="stat-value">{props.value}</div>
      {props.flag && <div class="stat-delta bad" data-flag="high">{props.flag}</div>}
      {props.note && <div class="stat-note">{props.note}</div>}
    </div>
  );
}

/** "2 of 6 (33 %)", or "—" when nothing was checked. */
function indexText(n: number | undefined, of: number | undefined, rate: number | null): string {
  if (rate === null) return of === 0 ? 'not checked' : '—';
  return n !== undefined && of !== undefined ? `${n} of ${of} (${formatPercent(rate)})` : formatPercent(rate);
}

const flagText = (high: boolean, flag: number) => (high ? `high: ${Math.round(flag * 100)} % or more` : null);

/** The field's reliability indices: a seen blind-spot check is a fixation loss, a press on a blank a false positive. */
function ReliabilityTiles(props: { vf: VisualFieldSummary }) {
  const vf = props.vf;
  return (
    <>
      <Tile label="Fixation losses" testid="tile-fixation-losses" value={indexText(vf.fixation_losses, vf.blind_spot_checks, vf.fixation_loss_rate)}
        flag={flagText(fixationLossesHigh(vf), FIXATION_LOSS_FLAG)} />
      <Tile label="False positives" testid="tile-false-positives" value={indexText(vf.false_positives, vf.catch_trials, vf.false_positive_rate)}
        flag={flagText(falsePositivesHigh(vf), FALSE_POSITIVE_FLAG)} />
      <ReliabilityTile vf={vf} />
    </>
  );
}

/** Reliable, doubtful, or not assessed with the reasons beneath. */
function ReliabilityTile(props: { vf: VisualFieldSummary }) {
  const a = assessReliability(props.vf);
  return (
    <div class="stat" data-testid="tile-reliability" data-state={a.state}>
      <div class="stat-label">Reliability</div>
      <div class="stat-value">{a.state}</div>
      {a.reasons.map((r) => <div class="stat-note">{r.replace(/^./, (c) => c.toUpperCase())}.</div>)}
    </div>
  );
}

function SummaryTiles(props: { summary: Summary; coverage?: FieldCoverage | null }) {
  const { rt, counts, visual_field: vf } = props.summary;
  const choice = props.summary.test_type === 'choice_rt';
  return (
    <div class="stats" data-testid="summary-tiles">
      <Tile label="SD of RT" value={formatMs(rt.sd_ms)} />
      <Tile label="Fastest 10 %" value={formatMs(rt.fastest10_ms)} />
      <Tile label="Slowest 10 %" value={formatMs(rt.slowest10_ms)} />
      <Tile label={`Lapses (≥ ${LAPSE_MS} ms)`} value={rt.lapses === null ? '—' : String(rt.lapses)} />
      <Tile label={choice ? 'Correct' : 'Hits'} value={String(choice ? counts.correct : counts.hit)} testid="tile-hits" />
      <Tile label="Misses" value={String(counts.miss)} testid="tile-misses" />
      <Tile label="Anticipations" value={String(counts.anticipation)} />
      {choice ? <Tile label="Wrong keys" value={String(counts.wrong_key)} /> : !vf && <Tile label="False alarms" value={String(counts.false_alarm)} />}
      {vf && <Tile label="Locations seen" value={`${vf.locations.filter(locationSeen).length} of ${vf.locations.length}`} testid="tile-seen"
        note={untestedText(props.coverage ?? null)} />}
      {vf && <ReliabilityTiles vf={vf} />}
    </div>
  );
}

const W = 520, H = 220, R = 12;

function RtHistogram(props: { rts: number[] }) {
  const bins = histogram(props.rts);
  if (bins.length === 0) return <EmptyState title="No reaction times" />;
  // Room at the left and below for the tick labels and the axis titles.
  const HL = 58, HB = 48, HT = 12;
  const ticks = axisTicks(Math.max(1, ...bins.map((b) => b.count)));
  const top = ticks[ticks.length - 1];
  const bw = (W - HL - R) / bins.length;
  const y = (c: number) => HT + (1 - c / top) * (H - HT - HB);
  const edges = [...bins.map((b) => b.from_ms), bins[bins.length - 1].to_ms];
  // An edge label is about 30 units wide; keep them apart.
  const shown = thinLabels(edges.length, Math.max(2, Math.floor((W - HL - R) / 40) + 1));
  return (
    <svg class="plot histogram" viewBox={`0 0 ${W} ${H}`} role="img" aria-label="Distribution of reaction times" data-testid="rt-histogram">
      {ticks.map((v) => (
        <g data-tick-y={v}>
          <line class="axis" x1={HL} x2={W - R} y1={y(v)} y2={y(v)} />
          <text x={HL - 6} y={y(v) + 4} text-anchor="end">{v}</text>
        </g>
      ))}
      {bins.map((b, i) => (
        <rect x={HL + i * bw + 1} y={y(b.count)} width={Math.max(1, bw - 2)} height={y(0) - y(b.count)} fill="#2563eb" data-count={b.count}>
          <title>{`${b.from_ms}–${b.to_ms} ms: ${b.count}`}</title>
        </rect>
      ))}
      {shown.map((i) => (
        <g data-tick-x={edges[i]}>
          <line class="axis" x1={HL + i * bw} x2={HL + i * bw} y1={y(0)} y2={y(0) + 4} />
          <text x={HL + i * bw} y={y(0) + 17} text-anchor="middle">{edges[i]}</text>
        </g>
      ))}
      <text class="axis-title" x={HL + (W - HL - R) / 2} y={H - 6} text-anchor="middle">Reaction time (ms)</text>
      <text class="axis-title" x={14} y={HT + (H - HT - HB) / 2} text-anchor="middle" transform={`rotate(-90 14 ${HT + (H - HT - HB) / 2})`}>Trials</text>
    </svg>
  );
}

// The right answers first in the legend.
const LEGEND_ORDER = [...OUTCOMES.filter((o) => OUTCOME_TABLE[o].right), ...OUTCOMES.filter((o) => !OUTCOME_TABLE[o].right)];

function RtOverTrials(props: { trials: ScoredTrial[] }) {
  const pts = rtSeries(props.trials);
  if (pts.length === 0) return <EmptyState title="No reaction times" />;
  // Room at the left and below for the tick labels and the axis titles, as in the histogram.
  const SL = 58, SB = 48, ST = 12;
  const last = Math.max(1, ...props.trials.map((t) => t.trial_index));
  const ticks = axisTicks(Math.max(...pts.map((p) => p.rt_ms)), 5, true);
  const top = ticks[ticks.length - 1];
  const x = (i: number) => SL + (i / last) * (W - SL - R);
  const y = (v: number) => ST + (1 - Math.max(0, v) / top) * (H - ST - SB);
  const good = pts.filter((p) => OUTCOME_TABLE[p.outcome].right);
  // Trial numbers from 1; a label is about 30 units wide.
  const trialTicks = thinLabels(last + 1, Math.max(2, Math.floor((W - SL - R) / 40) + 1));
  const shownOutcomes = LEGEND_ORDER.filter((o) => pts.some((p) => p.outcome === o));
  return (
    <>
      <svg class="plot histogram" viewBox={`0 0 ${W} ${H}`} role="img" aria-label="Reaction time over the trials" data-testid="rt-series">
        {ticks.map((v) => (
          <g data-tick-y={v}>
            <line class="axis" x1={SL} x2={W - R} y1={y(v)} y2={y(v)} />
            <text x={SL - 6} y={y(v) + 4} text-anchor="end">{v}</text>
          </g>
        ))}
        {trialTicks.map((i) => (
          <g data-tick-x={i + 1}>
            <line class="axis" x1={x(i)} x2={x(i)} y1={y(0)} y2={y(0) + 4} />
            <text x={x(i)} y={y(0) + 17} text-anchor="middle">{i + 1}</text>
          </g>
        ))}
        <polyline fill="none" stroke="#2563eb" stroke-width="1.5" points={good.map((p) => `${x(p.trial_index).toFixed(1)},${y(p.rt_ms).toFixed(1)}`).join(' ')} />
        {pts.map((p) => (
          <circle cx={x(p.trial_index)} cy={y(p.rt_ms)} r="3.5" fill={OUTCOME_TABLE[p.outcome].colour} data-outcome={p.outcome}>
            <title>{`Trial ${p.trial_index + 1}: ${Math.round(p.rt_ms)} ms (${OUTCOME_TABLE[p.outcome].words})`}</title>
          </circle>
        ))}
        <text class="axis-title" x={SL + (W - SL - R) / 2} y={H - 6} text-anchor="middle">Trial</text>
        <text class="axis-title" x={14} y={ST + (H - ST - SB) / 2} text-anchor="middle" transform={`rotate(-90 14 ${ST + (H - ST - SB) / 2})`}>Reaction time (ms)</text>
      </svg>
      <div class="legend" data-testid="rt-series-legend">
        {shownOutcomes.map((o) => (
          <span><span class="legend-dot" style={{ background: OUTCOME_TABLE[o].colour }} />{OUTCOME_TABLE[o].words}</span>
        ))}
        {good.length > 1 && <span><span class="legend-swatch" style={{ background: '#2563eb' }} />answers in order</span>}
      </div>
    </>
  );
}

/** Each state has its own shape and lightness, so the map reads in grey scale too. */
const LOCATION_LOOK: Record<LocationState, { label: string; fill: string; stroke: string }> = {
  seen: { label: 'seen', fill: '#ffffff', stroke: '#15803d' },
  partly: { label: 'sometimes seen', fill: '#a3a3a3', stroke: '#404040' },
  missed: { label: 'not seen', fill: '#1f1f1f', stroke: '#1f1f1f' },
};

function LocationMark(props: { state: LocationState; x: number; y: number; r?: number }) {
  const { x, y } = props;
  const r = props.r ?? 7;
  const look = LOCATION_LOOK[props.state];
  if (props.state === 'seen') return <circle cx={x} cy={y} r={r} fill={look.fill} stroke={look.stroke} stroke-width="2.5" />;
  if (props.state === 'missed') return <rect x={x - r} y={y - r} width={2 * r} height={2 * r} fill={look.fill} />;
  return <path d={`M ${x} ${y - r - 1} L ${x + r + 1} ${y} L ${x} ${y + r + 1} L ${x - r - 1} ${y} Z`} fill={look.fill} stroke={look.stroke} stroke-width="1.5" />;
}

function FieldMap(props: { summary: Summary; eye: Eye | null }) {
  const locs = props.summary.visual_field?.locations ?? [];
  if (locs.length === 0) return <EmptyState title="No field locations tested" />;
  const S = 360, C = S / 2, room = C - 34;
  const outer = Math.max(...locs.map((l) => Math.hypot(l.x_deg, l.y_deg)));
  const step = ringStep(outer);
  const rings = Math.max(1, Math.ceil(outer / step));
  const reach = rings * step;
  const at = (deg: number) => C + (deg / reach) * room;
  const sides = mapSides(props.eye);
  return (
    <svg class="plot field-map" viewBox={`0 0 ${S} ${S}`} role="img" data-testid="field-map" data-eye={props.eye ?? ''} style={{ maxWidth: '420px' }}
      aria-label={`Visual field of the ${eyeLabel(props.eye)}: ${locs.filter((l) => locationState(l) === 'seen').length} of ${locs.length} locations seen`}>
      {Array.from({ length: rings }, (_, i) => (i + 1) * step).map((deg) => (
        <g data-ring={deg}>
          <circle class="axis" cx={C} cy={C} r={(deg / reach) * room} fill="none" />
          <text x={at(deg) + 2} y={C - 4} font-size="10">{`${deg}°`}</text>
        </g>
      ))}
      <line class="axis" x1={C - room - 6} x2={C + room + 6} y1={C} y2={C} />
      <line class="axis" x1={C} x2={C} y1={C - room - 6} y2={C + room + 6} />
      {/* In the lower corners, outside the outermost ring, so that no location mark covers them. */}
      <text x={8} y={S - 8} font-size="12" data-side="left">{sides.left}</text>
      <text x={S - 8} y={S - 8} font-size="12" text-anchor="end" data-side="right">{sides.right}</text>
      <text x={8} y={16} font-size="13" font-weight="600" data-testid="field-map-eye">{props.eye ? eyeLabel(props.eye).replace(/^./, (c) => c.toUpperCase()) : 'Eye not recorded'}</text>
      <path d={`M ${C - 5} ${C} H ${C + 5} M ${C} ${C - 5} V ${C + 5}`} stroke="#dc2626" stroke-width="2" />
      {locs.map((l) => (
        <g data-seen={l.seen} data-presented={l.presented} data-state={locationState(l)}>
          <LocationMark state={locationState(l)} x={at(l.x_deg)} y={at(l.y_deg)} />
          <title>{`${l.x_deg}°, ${-l.y_deg}°: seen ${l.seen} of ${l.presented}`}</title>
        </g>
      ))}
    </svg>
  );
}

function FieldLegend() {
  return (
    <div class="legend" data-testid="field-legend">
      {(Object.keys(LOCATION_LOOK) as LocationState[]).map((k) => (
        <span><svg width="18" height="18" viewBox="0 0 18 18" aria-hidden="true"><LocationMark state={k} x={9} y={9} r={6} /></svg>{LOCATION_LOOK[k].label}</span>
      ))}
    </div>
  );
}

export interface Comparison {
  title: string;
  session: Session;
  /** Set when `session` was disturbed: the latest like session that was not, or null for none. */
  undisturbed?: Session | null;
}

/** Said above a comparison whose earlier session was disturbed, timed badly or recovered. */
function ThenMarked(props: { against: Comparison }) {
  const text = thenMarkedText(props.against.session, props.against.undisturbed);
  return text && <p class="run-warning" role="note" data-testid="comparison-then-marked">{text}</p>;
}

const where = (ls: LocationResult[]) => ls.map((l) => `(${l.x_deg}°, ${-l.y_deg}°)`).join(', ');

/** A field against an earlier one of the same eye: the locations that changed, and both fields' reliability. */
function FieldComparison(props: { current: VisualFieldSummary; previous: VisualFieldSummary; title: string }) {
  const c = compareFields(props.current, props.previous);
  const { current: now, previous: then } = props;
  const row = (key: string, label: string, a: string, b: string, detail = '') => (
    <tr data-measure={key}><td>{label}</td><td class="num">{a}</td><td class="num">{b}</td><td>{detail}</td></tr>
  );
  const flagged = (high: boolean) => (high ? ' – high' : '');
  return (
    <table class="table" aria-label={props.title}>
      <thead><tr><th>Field</th><th class="num">This session</th><th class="num">Then</th><th>Locations</th></tr></thead>
      <tbody>
        {row('seen', 'Locations seen', `${c.seen_now} of ${now.locations.length}`, `${c.seen_then} of ${then.locations.length}`)}
        {row('newly_missed', 'Newly not seen', String(c.newly_missed.length), '', where(c.newly_missed))}
        {row('newly_seen', 'Newly seen', String(c.newly_seen.length), '', where(c.newly_seen))}
        {row('unchanged', 'Unchanged', `${c.still_seen} seen, ${c.still_missed} not seen`, '')}
        {c.not_compared > 0 && row('not_compared', 'Tested in one session only', String(c.not_compared), '')}
        {row('fixation_losses', 'Fixation losses', indexText(now.fixation_losses, now.blind_spot_checks, now.fixation_loss_rate) + flagged(fixationLossesHigh(now)),
          indexText(then.fixation_losses, then.blind_spot_checks, then.fixation_loss_rate) + flagged(fixationLossesHigh(then)))}
        {row('false_positives', 'False positives', indexText(now.false_positives, now.catch_trials, now.false_positive_rate) + flagged(falsePositivesHigh(now)),
          indexText(then.false_positives, then.catch_trials, then.false_positive_rate) + flagged(falsePositivesHigh(then)))}
        {row('reliability', 'Reliability', reliabilityText(assessReliability(now)), reliabilityText(assessReliability(then)))}
      </tbody>
    </table>
  );
}

function ComparisonTable(props: { current: Summary; against: Comparison }) {
  const previous = readSummary(props.against.session.summary_json);
  if (!previous) return <p class="muted">{props.against.title}: that session has no summary to compare with.</p>;
  if (props.current.visual_field) {
    return (
      <div data-testid="comparison">
        <h3>{props.against.title} <span class="muted">({formatDateTime(props.against.session.started_at)})</span></h3>
        <ThenMarked against={props.against} />
        {previous.visual_field
          ? <div class="table-wrap"><FieldComparison current={props.current.visual_field} previous={previous.visual_field} title={props.against.title} /></div>
          : <p class="muted">That session has no field to compare with.</p>}
      </div>
    );
  }
  const deltas = compareSummaries(props.current, previous);
  return (
    <div data-testid="comparison">
      <h3>{props.against.title} <span class="muted">({formatDateTime(props.against.session.started_at)})</span></h3>
        <ThenMarked against={props.against} />
      <div class="table-wrap">
        <table class="table" aria-label={props.against.title}>
          <thead><tr><th>Measure</th><th class="num">This session</th><th class="num">Then</th><th>Change</th></tr></thead>
          <tbody>{deltas.map((d) => <DeltaRow d={d} />)}</tbody>
        </table>
      </div>
    </div>
  );
}

function DeltaRow(props: { d: Delta }) {
  const m = MEASURES[props.d.key];
  if (!m) return null;
  const change = changeText(props.d);
  return (
    <tr data-measure={props.d.key}>
      <td>{m.label}</td>
      <td class="num">{m.show(props.d.current)}</td>
      <td class="num">{m.show(props.d.previous)}</td>
      <td>{change.better === null ? change.text : <span class={`stat-delta ${change.better ? 'good' : 'bad'}`}>{change.text}</span>}</td>
    </tr>
  );
}

/** Why an earlier session of the same label is not compared: another protocol, or other parameters. */
function PassedOver(props: { s: Session; sessions: Session[] }) {
  if (!props.sessions.length) return null;
  return (
    <p class="muted" data-testid="comparison-passed-over">
      {props.sessions.map((o) => passedOverText(props.s, o)).join(' ')}
    </p>
  );
}

export function SessionResults(props: { s: SessionWithTrials; comparisons: Comparison[]; passedOver?: Session[] }) {
  const summary = sessionSummary(props.s);
  if (!summary) return null;
  const trials = scored(props.s);
  const good = isTestType(props.s.test_type) ? goodOutcome(props.s.test_type) : 'hit';
  const rts = trials.filter((t) => !t.is_catch && t.outcome === good && t.rt_ms !== null).map((t) => t.rt_ms as number);
  return (
    <div data-testid="results">
      <RunWarning s={props.s} />
      <SummaryTiles summary={summary} coverage={summary.visual_field ? fieldCoverage(props.s, summary.visual_field.locations) : null} />
      <div class="card-row">
        <div class="card">
          <h2>Reaction-time distribution</h2>
          <RtHistogram rts={rts} />
        </div>
        <div class="card">
          <h2>Reaction time over the trials</h2>
          <RtOverTrials trials={trials} />
        </div>
      </div>
      {props.s.test_type === 'visual_field' && (
        <div class="card">
          <h2>Visual field</h2>
          <FieldMap summary={summary} eye={sessionEye(props.s)} />
          <FieldLegend />
        </div>
      )}
      <RunQuality s={props.s} />
      {props.s.status === 'completed' && (
        <div class="card">
          <h2>Comparison</h2>
          <PassedOver s={props.s} sessions={props.passedOver ?? []} />
          {props.comparisons.length === 0
            ? <p class="muted" data-testid="no-comparison">No earlier completed session of this patient and test with the same label{sessionEye(props.s) ? ', eye' : ''}, protocol and parameters to compare with.</p>
            : props.comparisons.map((c) => <ComparisonTable current={summary} against={c} />)}
        </div>
      )}
    </div>
  );
}
