// The reaction-time plots of a session's result: SVG elements, nothing drawn by script.
import { EmptyState } from '../../components/controls';
import { OUTCOME_TABLE, OUTCOMES } from '../../outcomes';
import { histogram, rtSeries } from '../../procedures/results';
import type { ScoredTrial } from '../../procedures/scoring';
import { axisTicks, thinLabels } from '../../components/plot';

const W = 520,
  H = 220,
  R = 12;

export function RtHistogram(props: { rts: number[] }) {
  const bins = histogram(props.rts);
  if (bins.length === 0) return <EmptyState title="No reaction times" />;
  // Room at the left and below for the tick labels and the axis titles.
  const HL = 58,
    HB = 48,
    HT = 12;
  const ticks = axisTicks(Math.max(1, ...bins.map((b) => b.count)));
  const top = ticks[ticks.length - 1];
  const bw = (W - HL - R) / bins.length;
  const y = (c: number) => HT + (1 - c / top) * (H - HT - HB);
  const edges = [...bins.map((b) => b.from_ms), bins[bins.length - 1].to_ms];
  // An edge label is about 30 units wide; keep them apart.
  const shown = thinLabels(edges.length, Math.max(2, Math.floor((W - HL - R) / 40) + 1));
  return (
    <svg
      class="plot histogram"
      viewBox={`0 0 ${W} ${H}`}
      role="img"
      aria-label="Distribution of reaction times"
      data-testid="rt-histogram"
    >
      {ticks.map((v) => (
        <g data-tick-y={v}>
          <line class="axis" x1={HL} x2={W - R} y1={y(v)} y2={y(v)} />
          <text x={HL - 6} y={y(v) + 4} text-anchor="end">
            {v}
          </text>
        </g>
      ))}
      {bins.map((b, i) => (
        <rect
          x={HL + i * bw + 1}
          y={y(b.count)}
          width={Math.max(1, bw - 2)}
          height={y(0) - y(b.count)}
          fill="#2563eb"
          data-count={b.count}
        >
          <title>{`${b.from_ms}–${b.to_ms} ms: ${b.count}`}</title>
        </rect>
      ))}
      {shown.map((i) => (
        <g data-tick-x={edges[i]}>
          <line class="axis" x1={HL + i * bw} x2={HL + i * bw} y1={y(0)} y2={y(0) + 4} />
          <text x={HL + i * bw} y={y(0) + 17} text-anchor="middle">
            {edges[i]}
          </text>
        </g>
      ))}
      <text class="axis-title" x={HL + (W - HL - R) / 2} y={H - 6} text-anchor="middle">
        Reaction time (ms)
      </text>
      <text
        class="axis-title"
        x={14}
        y={HT + (H - HT - HB) / 2}
        text-anchor="middle"
        transform={`rotate(-90 14 ${HT + (H - HT - HB) / 2})`}
      >
        Trials
      </text>
    </svg>
  );
}

// The right answers first in the legend.
const LEGEND_ORDER = [
  ...OUTCOMES.filter((o) => OUTCOME_TABLE[o].right),
  ...OUTCOMES.filter((o) => !OUTCOME_TABLE[o].right),
];

export function RtOverTrials(props: { trials: ScoredTrial[] }) {
  const pts = rtSeries(props.trials);
  if (pts.length === 0) return <EmptyState title="No reaction times" />;
  // Room at the left and below for the tick labels and the axis titles, as in the histogram.
  const SL = 58,
    SB = 48,
    ST = 12;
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
      <svg
        class="plot histogram"
        viewBox={`0 0 ${W} ${H}`}
        role="img"
        aria-label="Reaction time over the trials"
        data-testid="rt-series"
      >
        {ticks.map((v) => (
          <g data-tick-y={v}>
            <line class="axis" x1={SL} x2={W - R} y1={y(v)} y2={y(v)} />
            <text x={SL - 6} y={y(v) + 4} text-anchor="end">
              {v}
            </text>
          </g>
        ))}
        {trialTicks.map((i) => (
          <g data-tick-x={i + 1}>
            <line class="axis" x1={x(i)} x2={x(i)} y1={y(0)} y2={y(0) + 4} />
            <text x={x(i)} y={y(0) + 17} text-anchor="middle">
              {i + 1}
            </text>
          </g>
        ))}
        <polyline
          fill="none"
          stroke="#2563eb"
          stroke-width="1.5"
          points={good.map((p) => `${x(p.trial_index).toFixed(1)},${y(p.rt_ms).toFixed(1)}`).join(' ')}
        />
        {pts.map((p) => (
          <circle
            cx={x(p.trial_index)}
            cy={y(p.rt_ms)}
            r="3.5"
            fill={OUTCOME_TABLE[p.outcome].colour}
            data-outcome={p.outcome}
          >
            <title>{`Trial ${p.trial_index + 1}: ${Math.round(p.rt_ms)} ms (${OUTCOME_TABLE[p.outcome].words})`}</title>
          </circle>
        ))}
        <text class="axis-title" x={SL + (W - SL - R) / 2} y={H - 6} text-anchor="middle">
          Trial
        </text>
        <text
          class="axis-title"
          x={14}
          y={ST + (H - ST - SB) / 2}
          text-anchor="middle"
          transform={`rotate(-90 14 ${ST + (H - ST - SB) / 2})`}
        >
          Reaction time (ms)
        </text>
      </svg>
      <div class="legend" data-testid="rt-series-legend">
        {shownOutcomes.map((o) => (
          <span>
            <span class="legend-dot" style={{ background: OUTCOME_TABLE[o].colour }} />
            {OUTCOME_TABLE[o].words}
          </span>
        ))}
        {good.length > 1 && (
          <span>
            <span class="legend-swatch" style={{ background: '#2563eb' }} />
            answers in order
          </span>
        )}
      </div>
    </>
  );
}
