import { describe, expect, it } from 'vitest';
import { sessionReportPdf, wrapText } from '../../src/export/report';
import { textWidth } from '../../src/export/pdf';
import { colourName, describeStimulus } from '../../src/stimulus';
import { session, trial } from './fixtures';
import { pdfText } from './pdftools';

describe('stimulus in words', () => {
  it.each([
    ['{"x_deg":0,"y_deg":0,"size_deg":1.5,"color":"#ffffff"}', 'centre, 1.5°, white'],
    ['{"x_deg":-10,"y_deg":0,"size_deg":0.5,"color":"#ffffff"}', '10° left, 0.5°, white'],
    [
      '{"x_deg":6,"y_deg":-6.25,"size_deg":0.43,"color":"#ffffff","contrast":0.8,"duration_ms":200}',
      '6° right 6.25° up, 0.43°, white, contrast 0.8, 200 ms',
    ],
    ['{"x_deg":15,"y_deg":1.5,"blind_spot_check":true}', '15° right 1.5° down, blind-spot check'],
    [
      '{"x_deg":0,"y_deg":0,"size_deg":2,"color":"#3b82f6","shape":"circle","kind":"left"}',
      '“left”, circle, centre, 2°, blue',
    ],
    ['{"x_deg":"5","future":[1],"note":"a"}', 'x deg 5, future [1], note a'],
    ['null', 'nothing shown'],
    ['not json', 'not json'],
    ['{}', '—'],
  ])('%s', (json, words) => expect(describeStimulus(json)).toBe(words));

  it.each([
    ['#3b82f6', 'blue'],
    ['#f59e0b', 'amber'],
    ['#22c55e', 'green'],
    ['#ec4899', 'pink'],
    ['#ff3b30', 'red'],
    ['#9333ea', 'purple'],
    ['#F97316', 'orange'],
    ['#fde047', 'yellow'],
    ['#06b6d4', 'cyan'],
    ['#1e3a8a', 'dark blue'],
    ['#bfdbfe', 'light blue'],
    ['#fff', 'white'],
    ['#0a0a0a', 'black'],
    ['#a3a3a3', 'grey'],
    ['#d4d4d4', 'light grey'],
    ['#333333', 'dark grey'],
    ['red', 'red'],
  ])('the colour %s reads as %s', (hex, name) => expect(colourName(hex)).toBe(name));
});

describe('report lines', () => {
  it('wrap at blanks, and cut a word only when it alone is wider than the room', () => {
    const lines = wrapText('15° right 1.5° down, blind-spot check', 8, 60);
    expect(lines.length).toBeGreaterThan(1);
    expect(lines.join(' ')).toBe('15° right 1.5° down, blind-spot check');
    for (const l of lines) expect(textWidth(l, 8)).toBeLessThanOrEqual(60);
    const long = wrapText('x'.repeat(80), 8, 60);
    expect(long.join('')).toBe('x'.repeat(80));
    for (const l of long) expect(textWidth(l, 8)).toBeLessThanOrEqual(60);
  });

  it('the trials table shows each stimulus whole, in words', () => {
    const checked = trial(0, {
      onset_ts_ms: 100,
      stim_json:
        '{"x_deg":6,"y_deg":-6,"size_deg":0.43,"color":"#ffffff","contrast":0.8,"duration_ms":200,"blind_spot_check":true}',
    });
    const text = pdfText(sessionReportPdf(session([checked]), null, new Date('2026-03-02T00:00:00Z')));
    expect(text.replace(/\s+/g, ' ')).toContain('6° right 6° up, 0.43°, white, contrast 0.8, 200 ms, blind-spot check');
    expect(text).not.toContain('x_deg');
    expect(text).not.toContain('…');
  });
});
