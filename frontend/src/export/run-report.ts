// The run-conditions part of the printed report: every pause and the timing of the screen. A
// disturbed run is marked in bold before its figures are read.
import type { SessionWithTrials } from '../api/types';
import {
  disturbed,
  interruptionsSummary,
  interruptionText,
  readRun,
  recoveredText,
  sessionTiming,
  timingLines,
} from '../procedures/runquality';
import type { PdfPage } from './pdf';
import { wrapText } from './report';

/** Draws the section from `top` within `width` points and returns the y below it. */
export function drawRunSection(page: PdfPage, left: number, top: number, width: number, s: SessionWithTrials): number {
  const run = readRun(s.summary_json);
  const timing = sessionTiming(s);
  let y = top;
  const para = (text: string, size = 9, font: 'regular' | 'bold' = 'regular', indent = 0) => {
    for (const line of wrapText(text, size, width - indent)) {
      page.text(left + indent, y, line, size, font);
      y += size + 3;
    }
  };
  page.text(left, y, 'Run conditions', 12, 'bold');
  y += 16;
  if (disturbed(run, timing)) {
    const parts: string[] = [];
    if (run.interruptions.length)
      parts.push(`DISTURBED RUN: ${interruptionsSummary(run)}; each trial under way at a pause was not scored.`);
    if (timing.flagged) parts.push('TIMING DOUBTFUL: more than 5 % of onsets came a frame or more late.');
    if (run.recovered) parts.push('RECOVERED RUN: stored from the journal after the run was cut off.');
    para(parts.join(' '), 9, 'bold');
  }
  para(`Interruptions: ${interruptionsSummary(run)}.`);
  for (const i of run.interruptions) para(`• ${interruptionText(i)}`, 9, 'regular', 10);
  if (run.recovered) para(`Recovered: ${recoveredText(run.recovered)}.`);
  if (run.stop_reason) para(`Stopped: ${run.stop_reason}`);
  for (const line of timingLines(timing, s.trials.length)) para(line);
  return y + 6;
}
