// The result of a session: statistic tiles, the reaction-time plots, the field map and the
// comparison with earlier sessions. The plots are SVG elements, nothing drawn by script.
import type { Session, SessionWithTrials } from '../api/types';
import { EmptyState } from '../components/controls';
import { formatDateTime, formatMs, formatPercent } from '../format';
import type { Outcome } from '../testing/classify';
import { isTestType } from '../testing/params';
import { histogram, rtSeries } from '../testing/results';
import { compareSummaries, LAPSE_MS, readSummary, summarize, type Delta, type ScoredTrial, type Summary } from '../testing/scoring';
import { axisTicks, niceCeil, thinLabels } from './plot';

/** The stored trials as the scoring reads them (the database admits only the known outcomes). */
export function scored(s: SessionWithTrials): ScoredTrial[] {
  return s.trials.map((t) => {
    let stim: ScoredTrial['stim'] = null;
    try { stim = JSON.parse(t.stim_json) as ScoredTrial['stim']; } catch { stim = null; }
    return { trial_index: t.trial_index, is_catch: t.is_catch, outcome: t.outcome as Outcome, rt_ms: t.rt_ms, stim };
  });
}

/** The stored summary, or one worked out from the trials when none is stored. */
export function sessionSummary(s: SessionWithTrials): Summary | null {
  const stored = readSummary(s.summary_json);
  if (stored && (stored.visual_field || s.test_type !== 'visual_field')) return stored;
  return isTestType(s.test_type) ? summarize(s.test_type, scored(s)) : stored;
}

function Tile(props: { label: string; value: string; testid?: string }) {
  return (
    <div class="stat" data-testid={props.testid}>
      <div class="stat-label">{props.label}</div>
      <div class="stat-value">{props.value}</div>
    </div>
  );
}

export function SummaryTiles(props: { summary: Summary }) {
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
      {choice ? <Tile label="Wrong keys" value={String(counts.wrong_key)} /> : <Tile label="False alarms" value={String(counts.false_alarm)} />}
      {vf && <Tile label="False positives" value={formatPercent(vf.false_positive_rate)} />}
      {vf && <Tile label="Fixation losses" value={`${vf.fixation_losses}${vf.fixation_loss_rate === null ? '' : ` (${formatPercent(vf.fixation_loss_rate)})`}`} />}
      {vf && <Tile label="Reliability" value={vf.reliability?.reliable ? 'reliable' : 'doubtful'} testid="tile-reliability" />}
    </div>
  );
}

const W = 520, H = 220, L = 46, R = 12, T = 10, B = 30;

export function RtHistogram(props: { rts: number[] }) {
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

const OUTCOME_COLOURS: Record<string, string> = {
  hit: '#16a34a', correct: '#16a34a', miss: '#dc2626', anticipation: '#d97706', false_alarm: '#d97706', wrong_key: '#d97706', aborted: '#64748b',
};

export function RtOverTrials(props: { trials: ScoredTrial[] }) {
  const pts = rtSeries(props.trials);
  if (pts.length === 0) return <EmptyState title="No reaction times" />;
  const last = Math.max(1, ...props.trials.map((t) => t.trial_index));
  const top = niceCeil(Math.max(...pts.map((p) => p.rt_ms)));
  const x = (i: number) => L + (i / last) * (W - L - R);
  const y = (v: number) => T + (1 - Math.max(0, v) / top) * (H - T - B);
  const good = pts.filter((p) => p.outcome === 'hit' || p.outcome === 'correct');
  return (
    <svg class="plot" viewBox={`0 0 ${W} ${H}`} role="img" aria-label="Reaction time over the trials" data-testid="rt-series">
      {[0, 0.5, 1].map((k) => (
        <g>
          <line class="axis" x1={L} x2={W - R} y1={y(k * top)} y2={y(k * top)} />
          <text x={L - 6} y={y(k * top) + 4} text-anchor="end">{Math.round(k * top)}</text>
        </g>
      ))}
      <polyline fill="none" stroke="#2563eb" stroke-width="1.5" points={good.map((p) => `${x(p.trial_index).toFixed(1)},${y(p.rt_ms).toFixed(1)}`).join(' ')} />
      {pts.map((p) => (
        <circle cx={x(p.trial_index)} cy={y(p.rt_ms)} r="3.5" fill={OUTCOME_COLOURS[p.outcome] ?? '#64748b'} data-outcome={p.outcome}>
          <title>{`Trial ${p.trial_index + 1}: ${Math.round(p.rt_ms)} ms (${p.outcome.replace('_', ' ')})`}</title>
        </circle>
      ))}
      <text x={L} y={H - 10}>trial 1</text>
      <text x={W - R} y={H - 10} text-anchor="end">{`trial ${last + 1}`}</text>
    </svg>
  );
}

export function FieldMap(props: { summary: Summary }) {
  const locs = props.summary.visual_field?.locations ?? [];
  if (locs.length === 0) return <EmptyState title="No field locations tested" />;
  const S = 300, C = S / 2;
  const reach = niceCeil(Math.max(...locs.map((l) => Math.max(Math.abs(l.x_deg), Math.abs(l.y_deg)))) * 1.1);
  const at = (deg: number) => C + (deg / reach) * (C - 12);
  return (
    <svg class="plot" viewBox={`0 0 ${S} ${S}`} role="img" aria-label="Visual field: seen and missed per location" data-testid="field-map" style={{ maxWidth: '360px' }}>
      <line class="axis" x1={0} x2={S} y1={C} y2={C} />
      <line class="axis" x1={C} x2={C} y1={0} y2={S} />
      <text x={S - 4} y={C - 4} text-anchor="end">{`${reach}°`}</text>
      <circle cx={C} cy={C} r="3" fill="#dc2626" />
      {locs.map((l) => {
        const share = l.presented ? l.seen / l.presented : 0;
        const fill = share === 1 ? '#16a34a' : share === 0 ? '#dc2626' : '#d97706';
        return (
          <circle cx={at(l.x_deg)} cy={at(l.y_deg)} r="7" fill={fill} data-seen={l.seen} data-presented={l.presented}>
            <title>{`${l.x_deg}°, ${-l.y_deg}°: seen ${l.seen} of ${l.presented}`}</title>
          </circle>
        );
      })}
    </svg>
  );
}

const MEASURES: Record<string, { label: string; show: (v: number | null) => string; change: (d: number) => string }> = {
  mean_ms: { label: 'Mean RT', show: (v) => formatMs(v), change: (d) => `${Math.abs(d).toFixed(0)} ms` },
  median_ms: { label: 'Median RT', show: (v) => formatMs(v), change: (d) => `${Math.abs(d).toFixed(0)} ms` },
  sd_ms: { label: 'SD of RT', show: (v) => formatMs(v), change: (d) => `${Math.abs(d).toFixed(0)} ms` },
  lapses: { label: 'Lapses', show: (v) => (v === null ? '—' : String(v)), change: (d) => String(Math.abs(d)) },
  accuracy: { label: 'Accuracy', show: (v) => formatPercent(v), change: (d) => `${(Math.abs(d) * 100).toFixed(0)} points` },
  false_positive_rate: { label: 'False positives', show: (v) => formatPercent(v), change: (d) => `${(Math.abs(d) * 100).toFixed(0)} points` },
  fixation_loss_rate: { label: 'Fixation losses', show: (v) => formatPercent(v), change: (d) => `${(Math.abs(d) * 100).toFixed(0)} points` },
};

export interface Comparison {
  title: string;
  session: Session;
}

export function ComparisonTable(props: { current: Summary; against: Comparison }) {
  const previous = readSummary(props.against.session.summary_json);
  if (!previous) return <p class="muted">{props.against.title}: that session has no summary to compare with.</p>;
  const deltas = compareSummaries(props.current, previous);
  return (
    <div data-testid="comparison">
      <h3>{props.against.title} <span class="muted">({formatDateTime(props.against.session.started_at)})</span></h3>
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
  const { delta, better } = props.d;
  return (
    <tr data-measure={props.d.key}>
      <td>{m.label}</td>
      <td class="num">{m.show(props.d.current)}</td>
      <td class="num">{m.show(props.d.previous)}</td>
      <td>
        {delta === null ? '—' : better === null ? 'unchanged' : (
          <span class={`stat-delta ${better ? 'good' : 'bad'}`}>
            {delta < 0 ? '▼' : '▲'} {m.change(delta)} {better ? 'better' : 'worse'}
          </span>
        )}
      </td>
    </tr>
  );
}

export function SessionResults(props: { s: SessionWithTrials; comparisons: Comparison[] }) {
  const summary = sessionSummary(props.s);
  if (!summary) return null;
  const trials = scored(props.s);
  const good = props.s.test_type === 'choice_rt' ? 'correct' : 'hit';
  const rts = trials.filter((t) => !t.is_catch && t.outcome === good && t.rt_ms !== null).map((t) => t.rt_ms as number);
  return (
    <div data-testid="results">
      <SummaryTiles summary={summary} />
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
          <FieldMap summary={summary} />
          <div class="legend">
            <span><span class="legend-swatch" style={{ background: '#16a34a' }} />seen</span>
            <span><span class="legend-swatch" style={{ background: '#d97706' }} />sometimes seen</span>
            <span><span class="legend-swatch" style={{ background: '#dc2626' }} />missed</span>
          </div>
        </div>
      )}
      {props.s.status === 'completed' && (
        <div class="card">
          <h2>Comparison</h2>
          {props.comparisons.length === 0
            ? <p class="muted">No earlier completed session of this patient, test and label to compare with.</p>
            : props.comparisons.map((c) => <ComparisonTable current={summary} against={c} />)}
        </div>
      )}
    </div>
  );
}
