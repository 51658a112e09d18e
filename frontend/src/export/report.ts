// The printable report of one session: who, what, when, the summary, an RT plot, every trial.
import type { Patient, Session, SessionWithTrials } from '../api/types';
import {
  formatDateTime, formatMs, formatPercent, keyName, parseJsonObject, patientName, snapshotName,
  statusLabel, summaryMedian, summaryNumber, testTypeLabel,
} from '../format';
import { describeStimulus, outcomeText, trialKind } from '../stimulus';
import { eyeLabel, needsEye, sessionEye } from '../procedures/eye';
import { isTestType } from '../api/types';
import { isRightAnswer } from '../outcomes';
import { drawnAs, outermostDeg } from '../procedures/projection';
import { readSummary, scoreStored, summarize } from '../procedures/scoring';
import { drawFieldSection } from './field-report';
import { fieldCoverage } from '../procedures/plan';
import { drawRunSection } from './run-report';
import { drawComparisonSection, type ReportComparison } from './comparison-report';
import { PdfDocument, textWidth, type Font, type PdfPage } from './pdf';

const M = 48; // page margin in points

/** `text` broken into lines no wider than `room` points, at blanks where it can be. */
export function wrapText(text: string, size: number, room: number, font: Font = 'regular'): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of text.split(' ')) {
    const next = line ? `${line} ${word}` : word;
    if (!line || textWidth(next, size, font) <= room) { line = next; continue; }
    lines.push(line);
    line = word;
  }
  lines.push(line);
  // A single word wider than the room is cut into pieces that fit.
  return lines.flatMap((l) => {
    const out: string[] = [];
    let rest = l;
    while (textWidth(rest, size, font) > room && rest.length > 1) {
      let n = rest.length - 1;
      while (n > 1 && textWidth(rest.slice(0, n), size, font) > room) n--;
      out.push(rest.slice(0, n));
      rest = rest.slice(n);
    }
    out.push(rest);
    return out;
  });
}

/** At most `max` lines of wrapText; a text that needs more ends its last line with "…". */
function fitLines(text: string, size: number, room: number, max: number, font: Font = 'regular'): string[] {
  const lines = wrapText(text, size, room, font);
  if (lines.length <= max) return lines;
  const kept = lines.slice(0, max);
  let last = kept[max - 1];
  while (last.length > 0 && textWidth(`${last}…`, size, font) > room) last = [...last].slice(0, -1).join('');
  kept[max - 1] = `${last.trimEnd()}…`;
  return kept;
}

/** What the page compares the session with: the like sessions, and those passed over. */
interface ReportComparisons {
  comparisons: ReportComparison[];
  passedOver: Session[];
}

export function sessionReportPdf(
  s: SessionWithTrials, patient: Patient | null, generatedAt = new Date(),
  compared: ReportComparisons = { comparisons: [], passedOver: [] },
): Uint8Array {
  const doc = new PdfDocument(`Session report – ${patientName(patient)}`);
  let page = doc.addPage();
  const W = page.width;
  let y = M;

  const header = (p: PdfPage) => {
    p.rect(0, 0, W, 6, 0.15);
    p.text(M, M - 14, 'Tessellane – session report', 8, 'regular', 0.45);
    p.text(W - M - 150, M - 14, `Generated ${formatDateTime(generatedAt.toISOString())}`, 8, 'regular', 0.45);
  };
  header(page);

  // The title is shortened to two lines: the patient's whole name follows under it.
  for (const [i, line] of fitLines(`${testTypeLabel(s.test_type)} – ${patientName(patient)}`, 18, W - 2 * M, 2, 'bold').entries()) {
    page.text(M, (y += i ? 22 : 16), line, 18, 'bold');
  }
  y += 10;
  page.line(M, y, W - M, y, 0.8, 0.6);
  y += 20;

  // Values wrap within their column, whole, however long the forms let them be.
  const kv = (rows: [string, string][], x: number, startY: number, right = W - M) => {
    let yy = startY;
    for (const [k, v] of rows) {
      page.text(x, yy, k, 9, 'regular', 0.4);
      const lines = wrapText(v, 10, right - (x + 95));
      lines.forEach((line, i) => page.text(x + 95, yy + 12 * i, line, 10));
      yy += 15 + 12 * (lines.length - 1);
    }
    return yy;
  };
  const left = kv([
    ['Patient', patientName(patient)],
    ['External ID', patient?.external_id || '—'],
    ['Date of birth', patient?.dob || '—'],
    ['Session label', s.session_label],
    ['Status', statusLabel(s.status)],
  ], M, y, W / 2);
  const right = kv([
    ['Test', testTypeLabel(s.test_type)],
    ['Protocol', snapshotName(s) ?? '—'],
    ['Started', formatDateTime(s.started_at)],
    ['Completed', formatDateTime(s.completed_at)],
    ['Trials', String(s.trials.length)],
    ...(needsEye(s.test_type) ? [['Eye tested', eyeLabel(sessionEye(s))] as [string, string]] : []),
  ], W / 2 + 10, y);
  y = Math.max(left, right) + 10;
  for (const line of wrapText(`Stimuli drawn at ${drawnAs(s.calibration_json, outermostDeg(s.trials.map((t) => t.stim_json)))}.`, 9, W - 2 * M)) {
    page.text(M, y, line, 9, 'regular', 0.3);
    y += 12;
  }
  y += 6;

  // Summary
  page.text(M, y, 'Summary', 12, 'bold');
  y += 18;
  const summary = parseJsonObject(s.summary_json);
  const counts = new Map<string, number>();
  // A seen blind-spot check is stored as a false alarm but is a fixation loss.
  const scoredTrials = scoreStored(s.trials);
  for (const t of scoredTrials) {
    const kind = t.stim?.blind_spot_check && t.outcome === 'false_alarm' ? 'fixation_loss' : t.outcome;
    counts.set(kind, (counts.get(kind) ?? 0) + 1);
  }
  const rows: [string, string][] = [
    ['Median RT', formatMs(summaryMedian(s.summary_json))],
    ['Mean RT', formatMs(summaryNumber(s.summary_json, 'mean_ms'))],
    ['SD', formatMs(summaryNumber(s.summary_json, 'sd_ms'))],
    ['Accuracy', formatPercent(summaryNumber(s.summary_json, 'accuracy'))],
    ['Outcomes', [...counts].map(([o, n]) => `${o.replace(/_/g, ' ')} ${n}`).join(', ') || '—'],
  ];
  if (!summary) rows.push(['', 'No summary stored for this session.']);
  y = kv(rows, M, y) + 8;
  y = drawRunSection(page, M, y + 4, W - 2 * M, s);

  if (s.test_type === 'visual_field') {
    const eye = sessionEye(s);
    const vf = readSummary(s.summary_json)?.visual_field ?? summarize('visual_field', scoredTrials, eye ?? undefined).visual_field;
    if (vf && vf.locations.length) y = drawFieldSection(page, M, y + 4, vf, eye, fieldCoverage(s, vf.locations)) + 8;
  }

  if (s.status === 'completed' || compared.comparisons.length || compared.passedOver.length) {
    // Each comparison is a heading, a reason and a table of about eight rows.
    if (y + 40 + 130 * Math.max(1, compared.comparisons.length) > page.height - M) {
      page = doc.addPage();
      header(page);
      y = M + 10;
    }
    const current = readSummary(s.summary_json) ?? (isTestType(s.test_type) ? summarize(s.test_type, scoredTrials, sessionEye(s) ?? undefined) : null);
    y = drawComparisonSection(page, M, y + 4, W - 2 * M, s, current, compared.comparisons, compared.passedOver);
  }

  // RT plot: reaction time per trial index, scored trials with a time only.
  const pts = s.trials.filter((t) => t.rt_ms !== null && Number.isFinite(t.rt_ms));
  if (pts.length > 0) {
    // The sections above grow with what they hold; the plot is not split over a page break.
    if (y + 200 > page.height - M) {
      page = doc.addPage();
      header(page);
      y = M + 10;
    }
    page.text(M, y, 'Reaction time per trial', 12, 'bold');
    y += 10;
    const h = 150, x0 = M + 36, x1 = W - M, y0 = y, y1 = y + h;
    const maxRt = Math.max(...pts.map((t) => t.rt_ms as number), 100);
    const top = Math.ceil((maxRt * 1.1) / 100) * 100;
    const minI = Math.min(...pts.map((t) => t.trial_index));
    const maxI = Math.max(...pts.map((t) => t.trial_index), minI + 1);
    const px = (i: number) => x0 + ((i - minI) / (maxI - minI)) * (x1 - x0);
    const py = (rt: number) => y1 - (rt / top) * h;
    for (let k = 0; k <= 4; k++) {
      const v = (top / 4) * k;
      page.line(x0, py(v), x1, py(v), 0.3, 0.85);
      page.text(M, py(v) + 3, `${Math.round(v)}`, 7, 'regular', 0.45);
    }
    page.line(x0, y0, x0, y1, 0.6, 0.3).line(x0, y1, x1, y1, 0.6, 0.3);
    page.polyline(pts.map((t) => [px(t.trial_index), py(t.rt_ms as number)]), [0.15, 0.39, 0.92], 1.2);
    for (const t of pts) {
      const cx = px(t.trial_index), cy = py(t.rt_ms as number);
      page.rect(cx - 1.5, cy - 1.5, 3, 3, isRightAnswer(t.outcome) ? 0.1 : 0.55);
    }
    page.text(x0, y1 + 12, `trial ${minI + 1}`, 7, 'regular', 0.45);
    page.text(x1 - 40, y1 + 12, `trial ${maxI + 1}`, 7, 'regular', 0.45);
    page.text(M, y1 + 12, 'ms', 7, 'regular', 0.45);
    y = y1 + 30;
  }

  // Trials table, continued over as many pages as needed.
  const cols: [string, number][] = [['#', 0], ['Catch', 30], ['Outcome', 80], ['RT', 150], ['Key', 205], ['Onset', 250], ['Drops', 310], ['Stimulus', 350]];
  const tableHead = () => {
    page.rect(M, y - 10, W - 2 * M, 15, 0.92);
    for (const [name, dx] of cols) page.text(M + 4 + dx, y, name, 8, 'bold');
    y += 15;
  };
  page.text(M, y, 'Trials', 12, 'bold');
  y += 18;
  if (s.trials.length === 0) {
    page.text(M, y, 'No trials stored for this session.', 10, 'regular', 0.4);
  } else {
    tableHead();
    const room = W - M - (M + 4 + cols[7][1]) - 4;
    for (const t of s.trials) {
      const [stim, ...more] = wrapText(describeStimulus(t.stim_json), 8, room);
      if (y + 10 * more.length > page.height - M) {
        page = doc.addPage();
        header(page);
        y = M + 10;
        tableHead();
      }
      const cells = [
        String(t.trial_index + 1), trialKind(t), outcomeText(t),
        t.rt_ms === null ? '—' : `${t.rt_ms.toFixed(0)} ms`, keyName(t.response_key) ?? '—',
        t.onset_ts_ms === null ? '—' : t.onset_ts_ms.toFixed(0), String(t.frame_drops), stim,
      ];
      cells.forEach((c, i) => page.text(M + 4 + cols[i][1], y, c, 8));
      for (const line of more) page.text(M + 4 + cols[7][1], (y += 10), line, 8);
      page.line(M, y + 4, W - M, y + 4, 0.2, 0.85);
      y += 13;
    }
  }

  doc.pages.forEach((p, i) => p.text(W - M - 40, p.height - 24, `${i + 1} / ${doc.pages.length}`, 8, 'regular', 0.45));
  const missing = doc.uncovered();
  if (missing.length > 0) {
    // The font cannot show these, so they are named by their code points.
    const codes = missing.map((ch) => `U+${ch.codePointAt(0)!.toString(16).toUpperCase().padStart(4, '0')}`);
    const notice = (n: number) =>
      `Characters shown as \ufffd are outside the report's fonts: ${codes.slice(0, n).join(' ')}` +
      (n < codes.length ? ` and ${codes.length - n} more` : '');
    let n = codes.length;
    while (n > 1 && textWidth(notice(n), 8, 'bold') > W - 2 * M - 50) n--;
    const first = doc.pages[0];
    first.text(M, first.height - 24, notice(n), 8, 'bold');
  }
  return doc.bytes();
}
