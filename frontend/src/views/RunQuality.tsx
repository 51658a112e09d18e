// How the run went: every pause, and how well the screen kept time. A disturbed run says so
// before anyone reads its figures.
import type { SessionWithTrials } from '../api/types';
import {
  clockTime,
  disturbed,
  durationText,
  interruptionsSummary,
  readRun,
  recoveredText,
  requeuedText,
  sessionTiming,
  timingLines,
} from '../procedures/runquality';

/** Shown above the figures of a disturbed run; nothing for a run that went as planned. */
export function RunWarning(props: { s: SessionWithTrials }) {
  const run = readRun(props.s.summary_json);
  const timing = sessionTiming(props.s);
  if (!disturbed(run, timing)) return null;
  const parts = [];
  if (run.interruptions.length > 0)
    parts.push(`This run was disturbed: ${interruptionsSummary(run)}; each trial under way at a pause was not scored.`);
  if (timing.flagged) parts.push('The screen did not keep time: more than 5 % of onsets came a frame or more late.');
  if (run.recovered) parts.push(`This session was stored from the journal: ${recoveredText(run.recovered)}.`);
  return (
    <p class="run-warning" role="note" data-testid="run-warning">
      {parts.join(' ')} See “Run conditions” below.
    </p>
  );
}

export function RunQuality(props: { s: SessionWithTrials }) {
  const run = readRun(props.s.summary_json);
  const timing = sessionTiming(props.s);
  return (
    <div class="card" data-testid="run-quality" data-disturbed={disturbed(run, timing) ? '1' : '0'}>
      <h2>Run conditions</h2>
      <dl class="kv">
        <dt>Interruptions</dt>
        <dd data-testid="run-interruptions">{interruptionsSummary(run)}</dd>
        {run.recovered && (
          <>
            <dt>Recovered</dt>
            <dd data-testid="run-recovered">{recoveredText(run.recovered)}</dd>
          </>
        )}
        {run.stop_reason && (
          <>
            <dt>Stopped</dt>
            <dd data-testid="run-stop-reason">{run.stop_reason}</dd>
          </>
        )}
        <dt>Timing</dt>
        <dd data-testid="run-timing">
          {timingLines(timing, props.s.trials.length).map((l) => (
            <div>{l}</div>
          ))}
        </dd>
      </dl>
      {run.interruptions.length > 0 && (
        <div class="table-wrap">
          <table class="table" aria-label="Interruptions">
            <thead>
              <tr>
                <th>At</th>
                <th class="num">For</th>
                <th>What happened</th>
                <th>Trial</th>
                <th>Then</th>
              </tr>
            </thead>
            <tbody>
              {run.interruptions.map((i) => (
                <tr data-kind={i.kind}>
                  <td title={i.at}>{clockTime(i.at)}</td>
                  <td class="num">{durationText(i.duration_ms)}</td>
                  <td>{i.reason}</td>
                  <td>{requeuedText(i)}</td>
                  <td>{i.outcome === 'went_on' ? 'went on' : `stopped${i.stop_reason ? `: ${i.stop_reason}` : ''}`}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
