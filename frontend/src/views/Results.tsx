// The result of a session: statistic tiles, the reaction-time plots, the field map and the
// comparison with earlier sessions. The plots are SVG elements, nothing drawn by script.
import type { Session, SessionWithTrials } from '../api/types';
import { goodOutcome } from '../outcomes';
import { sessionEye } from '../procedures/eye';
import { isTestType } from '../api/types';
import { readSummary, scoreStored, summarize, type ScoredTrial, type Summary } from '../procedures/scoring';
import { RunQuality, RunWarning } from './RunQuality';
import { fieldCoverage } from '../procedures/plan';
import { SummaryTiles } from './results/tiles';
import { RtHistogram, RtOverTrials } from './results/plots';
import { FieldLegend, FieldMap } from './results/field';
import { ComparisonTable, PassedOver, type Comparison } from './results/comparison';

export type { Comparison } from './results/comparison';

export function scored(s: SessionWithTrials): ScoredTrial[] {
  return scoreStored(s.trials);
}

/** The stored summary, or one worked out from the trials when none is stored. */
export function sessionSummary(s: SessionWithTrials): Summary | null {
  const stored = readSummary(s.summary_json);
  if (stored && (stored.visual_field || s.test_type !== 'visual_field')) return stored;
  return isTestType(s.test_type) ? summarize(s.test_type, scored(s), sessionEye(s) ?? undefined) : stored;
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
      <SummaryTiles
        summary={summary}
        coverage={summary.visual_field ? fieldCoverage(props.s, summary.visual_field.locations) : null}
      />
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
          {props.comparisons.length === 0 ? (
            <p class="muted" data-testid="no-comparison">
              No earlier completed session of this patient and test with the same label
              {sessionEye(props.s) ? ', eye' : ''}, protocol and parameters to compare with.
            </p>
          ) : (
            props.comparisons.map((c) => <ComparisonTable current={summary} against={c} />)
          )}
        </div>
      )}
    </div>
  );
}
