// The printable report of one session: who, what, when, the summary, an RT plot, every trial.
import type { Patient, Session, SessionWithTrials } from '../api/types';
import {
  formatDateTime,
  formatMs,
  formatPercent,
  keyName,
  parseJsonObject,
  patientName,
  snapshotName,
  statusLabel,
  summaryMedian,
  summaryNumber,
  testTypeLabel,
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
    if (!line || textWidth(next, size, font) <= room) {
      line = next;
      continue;
    }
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

/** Where the report is being written: its current page and the height reached on it. */
interface Cursor {
  readonly doc: PdfDocument;
  readonly generatedAt: Date;
  /** Every page's width: that of the first. */
  readonly W: number;
  page: PdfPage;
  y: number;
}

function drawHeader(c: Cursor, p: PdfPage): void {
  p.rect(0, 0, c.W, 6, 0.15);
  p.text(M, M - 14, 'Tessellane – session report', 8, 'regular', 0.45);
  p.text(c.W - M - 150, M - 14, `Generated ${formatDateTime(c.generatedAt.toISOString())}`, 8, 'regular', 0.45);
}

function newPage(c: Cursor): void {
  c.page = c.doc.addPage();
  drawHeader(c, c.page);
  c.y = M + 10;
}

/** Rows of a label and its value; values wrap within their column, whole, however long the forms let them be. */
function keyValues(c: Cursor, rows: [string, string][], x: number, startY: number, right = c.W - M): number {
  let yy = startY;
  for (const [k, v] of rows) {
    c.page.text(x, yy, k, 9, 'regular', 0.4);
    const lines = wrapText(v, 10, right - (x + 95));
    lines.forEach((line, i) => c.page.text(x + 95, yy + 12 * i, line, 10));
    yy += 15 + 12 * (lines.length - 1);
  }
  return yy;
}

function drawTitle(c: Cursor, s: SessionWithTrials, patient: Patient | null): void {
  // The title is shortened to two lines: the patient's whole name follows under it.
  for (const [i, line] of fitLines(
    `${testTypeLabel(s.test_type)} – ${patientName(patient)}`,
    18,
    c.W - 2 * M,
    2,
    'bold',
  ).entries()) {
    c.page.text(M, (c.y += i ? 22 : 16), line, 18, 'bold');
  }
  c.y += 10;
  c.page.line(M, c.y, c.W - M, c.y, 0.8, 0.6);
  c.y += 20;
}

/** Who and what: the patient beside the session, then how the stimuli were drawn. */
function drawDetails(c: Cursor, s: SessionWithTrials, patient: Patient | null): void {
  const W = c.W;
  const left = keyValues(
    c,
    [
      ['Patient', patientName(patient)],
      ['External ID', patient?.external_id || '—'],
      ['Date of birth', patient?.dob || '—'],
      ['Session label', s.session_label],
      ['Status', statusLabel(s.status)],
    ],
    M,
    c.y,
    W / 2,
  );
  const right = keyValues(
    c,
    [
      ['Test', testTypeLabel(s.test_type)],
      ['Protocol', snapshotName(s) ?? '—'],
      ['Started', formatDateTime(s.started_at)],
      ['Completed', formatDateTime(s.completed_at)],
      ['Trials', String(s.trials.length)],
      ...(needsEye(s.test_type) ? [['Eye tested', eyeLabel(sessionEye(s))] as [string, string]] : []),
    ],
    W / 2 + 10,
    c.y,
  );
  c.y = Math.max(left, right) + 10;
  for (const line of wrapText(
    `Stimuli drawn at ${drawnAs(s.calibration_json, outermostDeg(s.trials.map((t) => t.stim_json)))}.`,
    9,
    W - 2 * M,
  )) {
    c.page.text(M, c.y, line, 9, 'regular', 0.3);
    c.y += 12;
  }
  c.y += 6;
}

function drawSummary(c: Cursor, s: SessionWithTrials, scoredTrials: ReturnType<typeof scoreStored>): void {
  c.page.text(M, c.y, 'Summary', 12, 'bold');
  c.y += 18;
  const summary = parseJsonObject(s.summary_json);
  const counts = new Map<string, number>();
  // A seen blind-spot check is stored as a false alarm but is a fixation loss.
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
  c.y = keyValues(c, rows, M, c.y) + 8;
  c.y = drawRunSection(c.page, M, c.y + 4, c.W - 2 * M, s);
}

function drawField(c: Cursor, s: SessionWithTrials, scoredTrials: ReturnType<typeof scoreStored>): void {
  const eye = sessionEye(s);
  const vf =
    readSummary(s.summary_json)?.visual_field ?? summarize('visual_field', scoredTrials, eye ?? undefined).visual_field;
  if (vf && vf.locations.length)
    c.y = drawFieldSection(c.page, M, c.y + 4, vf, eye, fieldCoverage(s, vf.locations)) + 8;
}

function drawComparisons(
  c: Cursor,
  s: SessionWithTrials,
  scoredTrials: ReturnType<typeof scoreStored>,
  compared: ReportComparisons,
): void {
  // Each comparison is a heading, a reason and a table of about eight rows.
  if (c.y + 40 + 130 * Math.max(1, compared.comparisons.length) > c.page.height - M) newPage(c);
  const current =
    readSummary(s.summary_json) ??
    (isTestType(s.test_type) ? summarize(s.test_type, scoredTrials, sessionEye(s) ?? undefined) : null);
  c.y = drawComparisonSection(c.page, M, c.y + 4, c.W - 2 * M, s, current, compared.comparisons, compared.passedOver);
}

/** Reaction time per trial index, scored trials with a time only. */
function drawRtPlot(c: Cursor, s: SessionWithTrials): void {
  const pts = s.trials.filter((t) => t.rt_ms !== null && Number.isFinite(t.rt_ms));
  if (pts.length === 0) return;
  // The sections above grow with what they hold; the plot is not split over a page break.
  if (c.y + 200 > c.page.height - M) newPage(c);
  const page = c.page;
  page.text(M, c.y, 'Reaction time per trial', 12, 'bold');
  c.y += 10;
  const h = 150,
    x0 = M + 36,
    x1 = c.W - M,
    y0 = c.y,
    y1 = c.y + h;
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
  page.polyline(
    pts.map((t) => [px(t.trial_index), py(t.rt_ms as number)]),
    [0.15, 0.39, 0.92],
    1.2,
  );
  for (const t of pts) {
    const cx = px(t.trial_index),
      cy = py(t.rt_ms as number);
    page.rect(cx - 1.5, cy - 1.5, 3, 3, isRightAnswer(t.outcome) ? 0.1 : 0.55);
  }
  page.text(x0, y1 + 12, `trial ${minI + 1}`, 7, 'regular', 0.45);
  page.text(x1 - 40, y1 + 12, `trial ${maxI + 1}`, 7, 'regular', 0.45);
  page.text(M, y1 + 12, 'ms', 7, 'regular', 0.45);
  c.y = y1 + 30;
}

const TRIAL_COLUMNS: [string, number][] = [
  ['#', 0],
  ['Catch', 30],
  ['Outcome', 80],
  ['RT', 150],
  ['Key', 205],
  ['Onset', 250],
  ['Drops', 310],
  ['Stimulus', 350],
];

function drawTrialsHead(c: Cursor): void {
  c.page.rect(M, c.y - 10, c.W - 2 * M, 15, 0.92);
  for (const [name, dx] of TRIAL_COLUMNS) c.page.text(M + 4 + dx, c.y, name, 8, 'bold');
  c.y += 15;
}

/** Every trial, continued over as many pages as needed. */
function drawTrials(c: Cursor, s: SessionWithTrials): void {
  c.page.text(M, c.y, 'Trials', 12, 'bold');
  c.y += 18;
  if (s.trials.length === 0) {
    c.page.text(M, c.y, 'No trials stored for this session.', 10, 'regular', 0.4);
    return;
  }
  drawTrialsHead(c);
  const stimX = M + 4 + TRIAL_COLUMNS[7][1];
  const room = c.W - M - stimX - 4;
  for (const t of s.trials) {
    const [stim, ...more] = wrapText(describeStimulus(t.stim_json), 8, room);
    if (c.y + 10 * more.length > c.page.height - M) {
      newPage(c);
      drawTrialsHead(c);
    }
    const cells = [
      String(t.trial_index + 1),
      trialKind(t),
      outcomeText(t),
      t.rt_ms === null ? '—' : `${t.rt_ms.toFixed(0)} ms`,
      keyName(t.response_key) ?? '—',
      t.onset_ts_ms === null ? '—' : t.onset_ts_ms.toFixed(0),
      String(t.frame_drops),
      stim,
    ];
    cells.forEach((cell, i) => c.page.text(M + 4 + TRIAL_COLUMNS[i][1], c.y, cell, 8));
    for (const line of more) c.page.text(stimX, (c.y += 10), line, 8);
    c.page.line(M, c.y + 4, c.W - M, c.y + 4, 0.2, 0.85);
    c.y += 13;
  }
}

/** Page numbers on every page, and on the first the characters the fonts could not show. */
function drawFooters(c: Cursor): void {
  const { doc, W } = c;
  doc.pages.forEach((p, i) => p.text(W - M - 40, p.height - 24, `${i + 1} / ${doc.pages.length}`, 8, 'regular', 0.45));
  const missing = doc.uncovered();
  if (missing.length === 0) return;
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

export function sessionReportPdf(
  s: SessionWithTrials,
  patient: Patient | null,
  generatedAt = new Date(),
  compared: ReportComparisons = { comparisons: [], passedOver: [] },
): Uint8Array {
  const doc = new PdfDocument(`Session report – ${patientName(patient)}`);
  const page = doc.addPage();
  const c: Cursor = { doc, generatedAt, W: page.width, page, y: M };
  drawHeader(c, page);
  drawTitle(c, s, patient);
  drawDetails(c, s, patient);
  const scoredTrials = scoreStored(s.trials);
  drawSummary(c, s, scoredTrials);
  if (s.test_type === 'visual_field') drawField(c, s, scoredTrials);
  if (s.status === 'completed' || compared.comparisons.length || compared.passedOver.length)
    drawComparisons(c, s, scoredTrials, compared);
  drawRtPlot(c, s);
  drawTrials(c, s);
  drawFooters(c);
  return doc.bytes();
}
