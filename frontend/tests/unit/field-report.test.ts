import { describe, expect, it } from 'vitest';
import { sessionReportPdf } from '../../src/export/report';
import { scoreStored, summarize } from '../../src/procedures/scoring';
import { session, trial } from './fixtures';
import { pdfText } from './pdftools';

describe('report of a visual field', () => {
  const stim = (x: number, y: number, extra = {}) => JSON.stringify({ x_deg: x, y_deg: y, size_deg: 0.43, ...extra });
  const trials = [
    trial(0, { stim_json: stim(-3, -3) }),
    trial(1, { stim_json: stim(3, -3), outcome: 'miss', rt_ms: null }),
    trial(2, { stim_json: stim(-9, 3) }),
    trial(3, { stim_json: 'null', is_catch: true, outcome: 'false_alarm' }),
    trial(4, { stim_json: stim(-15, 1.5, { blind_spot_check: true }), outcome: 'false_alarm' }),
  ];
  const field = (eye: 'left' | 'right') => ({
    ...session(trials),
    test_type: 'visual_field',
    environment_json: JSON.stringify({ eye }),
    summary_json: JSON.stringify(summarize('visual_field', scoreStored(trials), eye)),
  });

  it('shows the eye, the map with its sides and rings, and the flagged indices', () => {
    const text = pdfText(sessionReportPdf(field('left'), null));
    for (const part of [
      'Eye tested left eye',
      'Visual field – left eye',
      'temporal',
      'nasal',
      '2°',
      '4°',
      '6°',
      '8°',
      '10°',
      'Locations seen 2 of 3',
      'Fixation losses 1 of 1 (100 %)',
      'False positives 1 of 1 (100 %)',
      'Reliability not assessed',
      'seen',
      'sometimes seen',
      'not seen',
    ])
      expect(text, part).toContain(part);
    // One check of each kind flags nothing: the index does not count yet.
    expect(text).not.toContain('HIGH');
    // One check of each kind is too few to assess the field by; the report says so, and why.
    expect(text.replace(/\s+/g, ' ')).toContain(
      'Fixation losses rest on 1 blind-spot check, and at least 3 are needed. ' +
        'False positives rest on 1 catch trial, and at least 3 are needed.',
    );
    // The seen blind-spot check is counted as what it is, in the summary and in the trial table, as on the screen.
    expect(text).toMatch(/Outcomes .*fixation loss 1/);
    expect(text).toMatch(/^5 blind spot fixation loss 250 ms/m);
    expect(text).toMatch(/^4 catch false alarm 250 ms/m);
    expect(text).not.toMatch(/^5 .*false alarm/m);
    expect(text).toMatch(/Outcomes .*false alarm 1/);
  });

  it('says how many of the planned locations an aborted field never tested', () => {
    // The session's own plan (the 24° screening grid) has 51 locations; three were tested.
    const text = pdfText(sessionReportPdf({ ...field('left'), status: 'aborted' }, null)).replace(/\s+/g, ' ');
    expect(text).toContain('Locations seen 2 of 3 48 of the 51 planned locations were never tested.');
    const flagged = {
      ...field('left'),
      summary_json: JSON.stringify(
        summarize(
          'visual_field',
          scoreStored([
            ...trials,
            ...[5, 6].map((i) =>
              trial(i, { stim_json: stim(-15, 1.5, { blind_spot_check: true }), outcome: 'correct', rt_ms: null }),
            ),
          ]),
          'left',
        ),
      ),
    };
    // Three checks, one seen: the index counts, and 33 % is flagged.
    expect(pdfText(sessionReportPdf(flagged, null))).toContain('Fixation losses 1 of 3 (33 %) – HIGH (20 % or more)');
  });

  it('puts the temporal side where the eye has it', () => {
    const order = (eye: 'left' | 'right') => {
      const text = pdfText(sessionReportPdf(field(eye), null));
      return text.indexOf('temporal') < text.indexOf('nasal') ? 'temporal first' : 'nasal first';
    };
    // The left eye's temporal side is on the left of the map, the right eye's on the right.
    expect(order('left')).toBe('temporal first');
    expect(order('right')).toBe('nasal first');
  });

  it('says how the stimuli were drawn, and for an older session how far out they really were', () => {
    const tangent = {
      ...field('left'),
      calibration_json: JSON.stringify({ px_per_mm: 3.78, viewing_distance_mm: 500, projection: 'tangent' }),
    };
    expect(pdfText(sessionReportPdf(tangent, null))).toContain('Stimuli drawn at true visual angle.');
    const old = { ...field('left'), calibration_json: JSON.stringify({ px_per_mm: 3.78, viewing_distance_mm: 190 }) };
    const text = pdfText(sessionReportPdf(old, null)).replace(/\s+/g, ' ');
    expect(text).toContain(
      'Stimuli drawn at a fixed 12.5 px per degree, as sessions before true visual angle were drawn: ' +
        'the outermost location, stored as 15.1°, was seen at 14.7° at 19.0 cm.',
    );
  });
});
