// A session's result against earlier like sessions, and why others were passed over.
import type { Session } from '../../api/types';
import { formatDateTime } from '../../format';
import { passedOverText, thenMarkedText } from '../../state/comparison';
import { changeText, MEASURES } from '../../state/measures';
import {
  assessReliability,
  compareFields,
  compareSummaries,
  falsePositivesHigh,
  fixationLossesHigh,
  reliabilityText,
  readSummary,
  type Delta,
  type LocationResult,
  type Summary,
  type VisualFieldSummary,
} from '../../procedures/scoring';
import { indexText } from './tiles';

export interface Comparison {
  title: string;
  session: Session;
  /** Set when `session` was disturbed: the latest like session that was not, or null for none. */
  undisturbed?: Session | null;
}

/** Said above a comparison whose earlier session was disturbed, timed badly or recovered. */
function ThenMarked(props: { against: Comparison }) {
  const text = thenMarkedText(props.against.session, props.against.undisturbed);
  return (
    text && (
      <p class="run-warning" role="note" data-testid="comparison-then-marked">
        {text}
      </p>
    )
  );
}

const where = (ls: LocationResult[]) => ls.map((l) => `(${l.x_deg}°, ${-l.y_deg}°)`).join(', ');

/** A field against an earlier one of the same eye: the locations that changed, and both fields' reliability. */
export function FieldComparison(props: { current: VisualFieldSummary; previous: VisualFieldSummary; title: string }) {
  const c = compareFields(props.current, props.previous);
  const { current: now, previous: then } = props;
  const row = (key: string, label: string, a: string, b: string, detail = '') => (
    <tr data-measure={key}>
      <td>{label}</td>
      <td class="num">{a}</td>
      <td class="num">{b}</td>
      <td>{detail}</td>
    </tr>
  );
  const flagged = (high: boolean) => (high ? ' – high' : '');
  return (
    <table class="table" aria-label={props.title}>
      <thead>
        <tr>
          <th>Field</th>
          <th class="num">This session</th>
          <th class="num">Then</th>
          <th>Locations</th>
        </tr>
      </thead>
      <tbody>
        {row(
          'seen',
          'Locations seen',
          `${c.seen_now} of ${now.locations.length}`,
          `${c.seen_then} of ${then.locations.length}`,
        )}
        {row('newly_missed', 'Newly not seen', String(c.newly_missed.length), '', where(c.newly_missed))}
        {row('newly_seen', 'Newly seen', String(c.newly_seen.length), '', where(c.newly_seen))}
        {row('unchanged', 'Unchanged', `${c.still_seen} seen, ${c.still_missed} not seen`, '')}
        {c.not_compared > 0 && row('not_compared', 'Tested in one session only', String(c.not_compared), '')}
        {row(
          'fixation_losses',
          'Fixation losses',
          indexText(now.fixation_losses, now.blind_spot_checks, now.fixation_loss_rate) +
            flagged(fixationLossesHigh(now)),
          indexText(then.fixation_losses, then.blind_spot_checks, then.fixation_loss_rate) +
            flagged(fixationLossesHigh(then)),
        )}
        {row(
          'false_positives',
          'False positives',
          indexText(now.false_positives, now.catch_trials, now.false_positive_rate) + flagged(falsePositivesHigh(now)),
          indexText(then.false_positives, then.catch_trials, then.false_positive_rate) +
            flagged(falsePositivesHigh(then)),
        )}
        {row(
          'reliability',
          'Reliability',
          reliabilityText(assessReliability(now)),
          reliabilityText(assessReliability(then)),
        )}
      </tbody>
    </table>
  );
}

export function ComparisonTable(props: { current: Summary; against: Comparison }) {
  const previous = readSummary(props.against.session.summary_json);
  if (!previous) return <p class="muted">{props.against.title}: that session has no summary to compare with.</p>;
  if (props.current.visual_field) {
    return (
      <div data-testid="comparison">
        <h3>
          {props.against.title} <span class="muted">({formatDateTime(props.against.session.started_at)})</span>
        </h3>
        <ThenMarked against={props.against} />
        {previous.visual_field ? (
          <div class="table-wrap">
            <FieldComparison
              current={props.current.visual_field}
              previous={previous.visual_field}
              title={props.against.title}
            />
          </div>
        ) : (
          <p class="muted">That session has no field to compare with.</p>
        )}
      </div>
    );
  }
  const deltas = compareSummaries(props.current, previous);
  return (
    <div data-testid="comparison">
      <h3>
        {props.against.title} <span class="muted">({formatDateTime(props.against.session.started_at)})</span>
      </h3>
      <ThenMarked against={props.against} />
      <div class="table-wrap">
        <table class="table" aria-label={props.against.title}>
          <thead>
            <tr>
              <th>Measure</th>
              <th class="num">This session</th>
              <th class="num">Then</th>
              <th>Change</th>
            </tr>
          </thead>
          <tbody>
            {deltas.map((d) => (
              <DeltaRow d={d} />
            ))}
          </tbody>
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
      <td>
        {change.better === null ? (
          change.text
        ) : (
          <span class={`stat-delta ${change.better ? 'good' : 'bad'}`}>{change.text}</span>
        )}
      </td>
    </tr>
  );
}

/** Why an earlier session of the same label is not compared: another protocol, or other parameters. */
export function PassedOver(props: { s: Session; sessions: Session[] }) {
  if (!props.sessions.length) return null;
  return (
    <p class="muted" data-testid="comparison-passed-over">
      {props.sessions.map((o) => passedOverText(props.s, o)).join(' ')}
    </p>
  );
}
