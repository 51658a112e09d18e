// The comparison part of the printed report: the earlier like sessions the page compares this
// one with, why each is like it, the changes as the page words them, and the earlier sessions
// passed over with their reasons.
import type { Session } from '../api/types';
import { formatDateTime } from '../format';
import { compareFields, compareSummaries, readSummary, type Summary } from '../procedures/scoring';
import { likeReason, passedOverText, thenMarkedText } from '../state/comparison';
import { changeText, MEASURES } from '../state/measures';
import type { PdfPage } from './pdf';
import { wrapText } from './report';

export interface ReportComparison {
  title: string;
  session: Session;
  /** The latest like session that nothing disturbed, where `session` was. */
  undisturbed?: Session | null;
}

const COLUMNS = [0, 150, 250, 350];

/** Draws the section from `top` within `width` points and returns the y below it. */
export function drawComparisonSection(
  page: PdfPage,
  left: number,
  top: number,
  width: number,
  s: Session,
  current: Summary | null,
  comparisons: ReportComparison[],
  passedOver: Session[],
): number {
  let y = top;
  const para = (text: string, size = 9, gray = 0, font: 'regular' | 'bold' = 'regular') => {
    for (const line of wrapText(text, size, width, font)) {
      page.text(left, y, line, size, font, gray);
      y += size + 3;
    }
  };
  const row = (cells: string[], font: 'regular' | 'bold' = 'regular') => {
    cells.forEach((c, i) => page.text(left + COLUMNS[i], y, c, 9, font));
    y += 13;
  };
  page.text(left, y, 'Comparison', 12, 'bold');
  y += 16;
  if (!comparisons.length) para('No earlier session of the same protocol, parameters and eye to compare with.', 9, 0.3);
  for (const c of comparisons) {
    page.text(left, y, `${c.title} (${formatDateTime(c.session.started_at)})`, 10, 'bold');
    y += 13;
    const reason = likeReason(s, c.session);
    if (reason) para(`Compared because it ${reason}.`, 9, 0.3);
    const marked = thenMarkedText(c.session, c.undisturbed);
    if (marked) para(marked, 9, 0, 'bold');
    const then = readSummary(c.session.summary_json);
    if (!current || !then) {
      para('That session has no summary to compare with.', 9, 0.3);
      y += 4;
      continue;
    }
    row(['Measure', 'This session', 'Then', 'Change'], 'bold');
    if (current.visual_field && then.visual_field) {
      const f = compareFields(current.visual_field, then.visual_field);
      row([
        'Locations seen',
        `${f.seen_now} of ${current.visual_field.locations.length}`,
        `${f.seen_then} of ${then.visual_field.locations.length}`,
        '',
      ]);
      row(['Newly not seen', String(f.newly_missed.length), '', '']);
      row(['Newly seen', String(f.newly_seen.length), '', '']);
    } else {
      for (const d of compareSummaries(current, then)) {
        const m = MEASURES[d.key];
        if (m) row([m.label, m.show(d.current), m.show(d.previous), changeText(d).text]);
      }
    }
    y += 4;
  }
  for (const o of passedOver) para(passedOverText(s, o), 9, 0.3);
  return y + 6;
}
