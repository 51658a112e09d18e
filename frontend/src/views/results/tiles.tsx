// The statistic tiles of a session's result, the field's reliability indices among them.
import { formatMs, formatPercent } from '../../format';
import {
  assessReliability,
  falsePositivesHigh,
  fixationLossesHigh,
  FALSE_POSITIVE_FLAG,
  FIXATION_LOSS_FLAG,
  LAPSE_MS,
  locationSeen,
  type Summary,
  type VisualFieldSummary,
} from '../../procedures/scoring';
import { untestedText, type FieldCoverage } from '../../procedures/plan';

function Tile(props: { label: string; value: string; testid?: string; flag?: string | null; note?: string | null }) {
  return (
    <div class="stat" data-testid={props.testid}>
      <div class="stat-label">{props.label}</div>
      <div class="stat-value">{props.value}</div>
      {props.flag && (
        <div class="stat-delta bad" data-flag="high">
          {props.flag}
        </div>
      )}
      {props.note && <div class="stat-note">{props.note}</div>}
    </div>
  );
}

/** "2 of 6 (33 %)", or "—" when nothing was checked. */
export function indexText(n: number | undefined, of: number | undefined, rate: number | null): string {
  if (rate === null) return of === 0 ? 'not checked' : '—';
  return n !== undefined && of !== undefined ? `${n} of ${of} (${formatPercent(rate)})` : formatPercent(rate);
}

export const flagText = (high: boolean, flag: number) => (high ? `high: ${Math.round(flag * 100)} % or more` : null);

/** The field's reliability indices: a seen blind-spot check is a fixation loss, a press on a blank a false positive. */
export function ReliabilityTiles(props: { vf: VisualFieldSummary }) {
  const vf = props.vf;
  return (
    <>
      <Tile
        label="Fixation losses"
        testid="tile-fixation-losses"
        value={indexText(vf.fixation_losses, vf.blind_spot_checks, vf.fixation_loss_rate)}
        flag={flagText(fixationLossesHigh(vf), FIXATION_LOSS_FLAG)}
      />
      <Tile
        label="False positives"
        testid="tile-false-positives"
        value={indexText(vf.false_positives, vf.catch_trials, vf.false_positive_rate)}
        flag={flagText(falsePositivesHigh(vf), FALSE_POSITIVE_FLAG)}
      />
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
      {a.reasons.map((r) => (
        <div class="stat-note">{r.replace(/^./, (c) => c.toUpperCase())}.</div>
      ))}
    </div>
  );
}

export function SummaryTiles(props: { summary: Summary; coverage?: FieldCoverage | null }) {
  const { rt, counts, visual_field: vf } = props.summary;
  const choice = props.summary.test_type === 'choice_rt';
  return (
    <div class="stats" data-testid="summary-tiles">
      <Tile label="SD of RT" value={formatMs(rt.sd_ms)} />
      <Tile label="Fastest 10 %" value={formatMs(rt.fastest10_ms)} />
      <Tile label="Slowest 10 %" value={formatMs(rt.slowest10_ms)} />
      <Tile label={`Lapses (≥ ${LAPSE_MS} ms)`} value={rt.lapses === null ? '—' : String(rt.lapses)} />
      <Tile
        label={choice ? 'Correct' : 'Hits'}
        value={String(choice ? counts.correct : counts.hit)}
        testid="tile-hits"
      />
      <Tile label="Misses" value={String(counts.miss)} testid="tile-misses" />
      <Tile label="Anticipations" value={String(counts.anticipation)} />
      {choice ? (
        <Tile label="Wrong keys" value={String(counts.wrong_key)} />
      ) : (
        !vf && <Tile label="False alarms" value={String(counts.false_alarm)} />
      )}
      {vf && (
        <Tile
          label="Locations seen"
          value={`${vf.locations.filter(locationSeen).length} of ${vf.locations.length}`}
          testid="tile-seen"
          note={untestedText(props.coverage ?? null)}
        />
      )}
      {vf && <ReliabilityTiles vf={vf} />}
    </div>
  );
}
