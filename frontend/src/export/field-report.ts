// The visual-field part of the printed report: the map with the tested eye, its nasal and
// temporal sides and labelled rings, and the reliability indices with their flags. Seen,
// sometimes seen and not seen differ in shape and lightness, as a grey-scale print needs.
import { formatPercent } from '../format';
import { eyeLabel, type Eye } from '../procedures/eye';
import {
  assessReliability,
  FALSE_POSITIVE_FLAG,
  falsePositivesHigh,
  FIXATION_LOSS_FLAG,
  fixationLossesHigh,
  locationSeen,
  type VisualFieldSummary,
} from '../procedures/scoring';
import { locationState, mapSides, ringStep } from '../procedures/field';
import { untestedText, type FieldCoverage } from '../procedures/plan';
import type { PdfPage } from './pdf';
import { wrapText } from './report';

const BLACK: [number, number, number] = [0, 0, 0];

function ring(page: PdfPage, cx: number, cy: number, r: number, width: number, rgb = BLACK): void {
  const pts: [number, number][] = [];
  for (let i = 0; i <= 48; i++)
    pts.push([cx + r * Math.cos((i / 48) * 2 * Math.PI), cy + r * Math.sin((i / 48) * 2 * Math.PI)]);
  page.polyline(pts, rgb, width);
}

function indexLine(
  n: number | undefined,
  of: number | undefined,
  rate: number | null,
  high: boolean,
  flag: number,
): string {
  if (rate === null) return of === 0 ? 'not checked' : '—';
  const counted = n !== undefined && of !== undefined ? `${n} of ${of} (${formatPercent(rate)})` : formatPercent(rate);
  return high ? `${counted} – HIGH (${Math.round(flag * 100)} % or more)` : counted;
}

/** Draws the section from `top` and returns the y below it. */
export function drawFieldSection(
  page: PdfPage,
  left: number,
  top: number,
  vf: VisualFieldSummary,
  eye: Eye | null,
  coverage: FieldCoverage | null = null,
): number {
  page.text(left, top, `Visual field – ${eyeLabel(eye)}`, 12, 'bold');
  const size = 220,
    room = size / 2 - 22;
  const cx = left + size / 2,
    cy = top + 14 + size / 2;
  const locs = vf.locations;
  const outer = Math.max(1, ...locs.map((l) => Math.hypot(l.x_deg, l.y_deg)));
  const step = ringStep(outer);
  const rings = Math.max(1, Math.ceil(outer / step));
  const reach = rings * step;
  const at = (deg: number) => (deg / reach) * room;
  for (let i = 1; i <= rings; i++) {
    ring(page, cx, cy, at(i * step), 0.4, [0.6, 0.6, 0.6]);
    page.text(cx + at(i * step) + 2, cy - 3, `${i * step}°`, 7, 'regular', 0.35);
  }
  page.line(cx - room - 6, cy, cx + room + 6, cy, 0.5, 0.5).line(cx, cy - room - 6, cx, cy + room + 6, 0.5, 0.5);
  const sides = mapSides(eye);
  // Below the outermost ring, so that no location mark covers them.
  page.text(left, cy + size / 2 - 2, sides.left, 8, 'regular', 0.3);
  page.text(left + size - 6 - sides.right.length * 4.2, cy + size / 2 - 2, sides.right, 8, 'regular', 0.3);
  page.line(cx - 4, cy, cx + 4, cy, 1, 0).line(cx, cy - 4, cx, cy + 4, 1, 0);
  for (const l of locs) {
    const x = cx + at(l.x_deg),
      y = cy + at(l.y_deg);
    const state = locationState(l);
    if (state === 'seen') ring(page, x, y, 4, 1.2);
    else if (state === 'missed') page.rect(x - 4, y - 4, 8, 8, 0);
    else {
      page.rect(x - 3, y - 3, 6, 6, 0.6);
      ring(page, x, y, 5, 0.8);
    }
  }

  // Indices and legend beside the map.
  const x = left + size + 24;
  let y = top + 30;
  const row = (k: string, v: string) => {
    page.text(x, y, k, 9, 'regular', 0.4);
    page.text(x + 95, y, v, 10);
    y += 15;
  };
  row('Locations seen', `${locs.filter(locationSeen).length} of ${locs.length}`);
  const note = (text: string) => {
    for (const line of wrapText(`${text.replace(/^./, (c) => c.toUpperCase())}.`, 8, page.width - x - 48)) {
      page.text(x, y, line, 8, 'regular', 0.3);
      y += 11;
    }
  };
  const untested = untestedText(coverage);
  if (untested) note(untested);
  row(
    'Fixation losses',
    indexLine(
      vf.fixation_losses,
      vf.blind_spot_checks,
      vf.fixation_loss_rate,
      fixationLossesHigh(vf),
      FIXATION_LOSS_FLAG,
    ),
  );
  row(
    'False positives',
    indexLine(vf.false_positives, vf.catch_trials, vf.false_positive_rate, falsePositivesHigh(vf), FALSE_POSITIVE_FLAG),
  );
  const assessed = assessReliability(vf);
  row('Reliability', assessed.state);
  for (const reason of assessed.reasons) note(reason);
  y += 10;
  ring(page, x + 4, y - 3, 4, 1.2);
  page.text(x + 14, y, 'seen', 9);
  page.rect(x + 57, y - 6, 6, 6, 0.6);
  ring(page, x + 60, y - 3, 5, 0.8);
  page.text(x + 70, y, 'sometimes seen', 9);
  page.rect(x + 150, y - 7, 8, 8, 0);
  page.text(x + 162, y, 'not seen', 9);
  return top + 14 + size + 12;
}
