import { beforeAll, describe, expect, it } from 'vitest';
import type { Patient, Trial } from '../../src/api/types';
import { reportFont } from '../../src/export/fonts';
import { PdfDocument, pdfTextString } from '../../src/export/pdf';
import { shape } from '../../src/export/shaping';
import { sessionReportPdf } from '../../src/export/report';
import { componentRefs, glyphReader, subsetTrueType } from '../../src/export/truetype';
import { sess, session, trial } from './fixtures';
import { scoreStored, summarize } from '../../src/procedures/scoring';
import { LIMITS } from '../../src/limits';
import { loadFontsFromDisk, pdfFonts, pdfText, pdfWords, type PdfWord } from './pdftools';

beforeAll(loadFontsFromDisk);

const latin1 = (b: Uint8Array) => Array.from(b, (c) => String.fromCharCode(c)).join('');

/** Checks the cross-reference table against the bytes and returns the objects by number. */
function checkStructure(bytes: Uint8Array): Map<number, string> {
  const text = latin1(bytes);
  expect(text.startsWith('%PDF-1.4\n')).toBe(true);
  expect(text.endsWith('%%EOF\n')).toBe(true);
  const startxref = Number(/startxref\n(\d+)\n%%EOF\n$/.exec(text)![1]);
  expect(text.slice(startxref, startxref + 5)).toBe('xref\n');
  const head = /^xref\n0 (\d+)\n/.exec(text.slice(startxref))!;
  const count = Number(head[1]);
  const entries = text
    .slice(startxref + head[0].length)
    .split('\n')
    .slice(0, count);
  expect(entries[0]).toBe('0000000000 65535 f ');
  const objects = new Map<number, string>();
  for (let id = 1; id < count; id++) {
    const m = /^(\d{10}) 00000 n $/.exec(entries[id]);
    expect(m, `entry ${id}`).not.toBeNull();
    const at = Number(m![1]);
    expect(text.slice(at, at + `${id} 0 obj\n`.length)).toBe(`${id} 0 obj\n`);
    objects.set(id, text.slice(at, text.indexOf('endobj', at)));
  }
  expect(new RegExp(`trailer\\n<< /Size ${count} /Root 1 0 R`).test(text)).toBe(true);
  for (const body of objects.values()) {
    const len = /\/Length (\d+) >>\nstream\n/.exec(body);
    if (!len) continue;
    const start = body.indexOf('stream\n') + 7;
    expect(body.slice(start).indexOf('endstream')).toBe(Number(len[1]));
  }
  return objects;
}

describe('PDF writer', () => {
  it('writes a valid file with text, lines and several pages', () => {
    const doc = new PdfDocument('T (1)');
    doc.addPage().text(40, 40, 'Hello (world) \\ ok').line(0, 0, 100, 100);
    doc
      .addPage()
      .polyline(
        [
          [0, 0],
          [10, 10],
          [20, 5],
        ],
        [1, 0, 0],
      )
      .rect(5, 5, 10, 10, 0.5);
    const bytes = doc.bytes();
    expect(checkStructure(bytes).get(2)).toContain('/Count 2');
    expect(pdfText(bytes)).toContain('Hello (world) \\ ok');
  });

  it('an empty document still has one page and no font', () => {
    const bytes = new PdfDocument().bytes();
    expect(checkStructure(bytes).get(2)).toContain('/Count 1');
    expect(pdfFonts(bytes)).toEqual([]);
  });

  it('writes the document title as UTF-16', () => {
    expect(pdfTextString('A–ë')).toBe('<FEFF0041201300EB>');
  });

  // Latin with its European extensions, Greek, Cyrillic; decomposed input comes back composed.
  const names = [
    'Dvořák, Łucja',
    'Ż-17',
    'Οπτικό πεδίο – Περιφερικός χρόνος',
    'Периферическое время реакции',
    'Nguyễn Thị Ánh',
    'Ærøskøbing Åse',
    'Şükrü Çağlar',
    'Ŀŀ ǅ Ș ț',
    'Ґанна Їжак',
    'Dvor\u030ca\u0301k',
  ];

  it('gives every name back exactly, with both fonts embedded as subsets', () => {
    const doc = new PdfDocument();
    const page = doc.addPage();
    names.forEach((n, i) => page.text(40, 40 + i * 20, n, 10, i % 2 ? 'bold' : 'regular'));
    const bytes = doc.bytes();
    checkStructure(bytes);
    const lines = pdfText(bytes)
      .split('\n')
      .map((l) => l.trim());
    for (const n of names) expect(lines).toContain(n.normalize('NFC'));
    expect(doc.uncovered()).toEqual([]);
    const fonts = pdfFonts(bytes);
    expect(fonts.map((f) => f.name.replace(/^[A-Z]{6}\+/, '')).sort()).toEqual(['DejaVuSans', 'DejaVuSans-Bold']);
    for (const f of fonts)
      expect(f).toMatchObject({ type: 'CID TrueType', embedded: true, subset: true, unicode: true });
  });

  it('marks characters outside the fonts, lists them, and keeps them in the text', () => {
    const doc = new PdfDocument();
    doc.addPage().text(40, 40, 'Name नम ok न', 10);
    const bytes = doc.bytes();
    expect(doc.uncovered()).toEqual(['न', 'म']);
    expect(pdfText(bytes)).toContain('Name नम ok न');
    expect(pdfText(bytes)).not.toContain('?');
  });

  // Each in its own script, read back in the order it was written.
  const scripts: [string, string][] = [
    ['Chinese', '李小龍 王菲'],
    ['Japanese', '山田 はなこ カタカナ'],
    ['Korean', '김민지 박서준'],
    ['Arabic', 'محمد عبد الله'],
    ['Arabic with lam and alef', 'سلام لا إله'],
    ['Persian', 'پژوهش گروه'],
    ['Hebrew', 'שלום עולם'],
    ['emoji', 'Ana 👩‍⚕️ 👍🏽 😀'],
    ['flags and symbols', '🇩🇪 ✓ ☂'],
  ];
  it.each(scripts)('gives a name in %s back as written, from embedded fonts', (_, name) => {
    const doc = new PdfDocument();
    doc
      .addPage()
      .text(40, 40, 'Session report for one patient', 10)
      .text(40, 60, name, 10)
      .text(40, 80, name, 10, 'bold');
    const bytes = doc.bytes();
    checkStructure(bytes);
    expect(doc.uncovered()).toEqual([]);
    // The reader marks runs of each direction; the text between the marks is what was written.
    const lines = pdfText(bytes, { layout: true })
      .replace(/[\u202a-\u202e]/g, '')
      .split('\n')
      .map((l) => l.trim());
    expect(lines.filter((l) => l === name)).toHaveLength(2);
    for (const f of pdfFonts(bytes))
      expect(f).toMatchObject({ type: 'CID TrueType', embedded: true, subset: true, unicode: true });
  });

  it('embeds only the faces a document draws from', () => {
    const doc = new PdfDocument();
    scripts.forEach(([, t], i) => doc.addPage().text(40, 40 + i * 20, t, 10, i % 2 ? 'bold' : 'regular'));
    const fonts = pdfFonts(doc.bytes())
      .map((f) => f.name.replace(/^[A-Z]{6}\+/, ''))
      .sort();
    expect(fonts).toEqual(['BaekmukDotum', 'DejaVuSans', 'DejaVuSans-Bold', 'DroidSansFallback', 'Symbola']);
    const latin = new PdfDocument();
    latin.addPage().text(40, 40, 'Łucja', 10);
    expect(pdfFonts(latin.bytes()).map((f) => f.name.replace(/^[A-Z]{6}\+/, ''))).toEqual(['DejaVuSans']);
  });
});

describe('shaping', () => {
  const regular = reportFont('regular');
  const forms = (text: string) => shape(text, 'regular').glyphs.map((g) => g.gid);
  const glyphsOf = (...codes: number[]) => codes.map((c) => regular.glyph(c));
  it.each<[string, string, number[]]>([
    // Left to right as drawn: the last letter first.
    ['a word joined on both sides', 'محمد', [0xfeaa, 0xfee4, 0xfea4, 0xfee3]],
    ['lam and alef as one glyph, after a letter that joins it', 'سلام', [0xfee1, 0xfefc, 0xfeb3]],
    ['lam and alef alone', 'لا', [0xfefb]],
    ['a letter that joins only the one before it breaks the word', 'ورد', [0xfea9, 0xfead, 0xfeed]],
  ])('Arabic: %s', (_, text, codes) => expect(forms(text)).toEqual(glyphsOf(...codes)));

  it('keeps a right-to-left name in its visual order inside a left-to-right line', () => {
    const texts = shape('ID: אב 12', 'regular')
      .glyphs.map((g) => g.text)
      .join('');
    expect(texts).toBe('ID: 12 בא');
  });
});

describe('font subset', () => {
  const font = reportFont('regular');
  const original = glyphReader(font.bytes);

  it('holds the requested glyphs in order, composites pointing at copies of their parts', () => {
    const chars = ['A', 'Å', 'ǻ', 'Ё', 'A'];
    const slots = chars.map((c) => font.glyph(c.codePointAt(0)!));
    const subset = subsetTrueType(font, slots);
    const read = glyphReader(subset.bytes);
    expect(subset.numGlyphs).toBeGreaterThan(slots.length + 1);
    expect(subset.numGlyphs).toBeLessThan(20);
    let composites = 0;
    // Compares a subset glyph with the original, following the components on both sides.
    const same = (newId: number, oldId: number) => {
      const b = original(oldId),
        padded = read(newId);
      expect(padded.length - b.length).toBeGreaterThanOrEqual(0); // padded to four bytes
      expect(padded.length - b.length).toBeLessThan(4);
      const a = padded.slice(0, b.length);
      const refsA = componentRefs(a),
        refsB = componentRefs(b);
      expect(refsA).toEqual(refsB);
      const va = new DataView(a.buffer),
        vb = new DataView(b.buffer);
      if (refsB.length) composites++;
      for (const at of refsB) same(va.getUint16(at), vb.getUint16(at));
      const strip = (g: Uint8Array) => {
        const c = g.slice();
        for (const at of refsB) c[at] = c[at + 1] = 0;
        return c;
      };
      expect(strip(a)).toEqual(strip(b));
    };
    slots.forEach((gid, i) => same(i + 1, gid));
    expect(composites).toBeGreaterThan(0);
  });
});

describe('session report', () => {
  const trials: Trial[] = Array.from({ length: 130 }, (_, i) =>
    trial(i, {
      id: i,
      is_catch: i % 10 === 0,
      stim_json: '{"x_deg":10,"y_deg":-5,"long":"padding padding"}',
      onset_ts_ms: i * 1500,
      rt_ms: i % 10 === 0 ? null : 200 + (i % 7) * 10,
      outcome: i % 10 === 0 ? 'false_alarm' : 'hit',
    }),
  );

  it('is a valid PDF that runs over several pages for a long session', () => {
    const bytes = sessionReportPdf(session(trials), null, new Date('2026-03-02T00:00:00Z'));
    const objects = checkStructure(bytes);
    expect(Number(/\/Count (\d+)/.exec(objects.get(2)!)![1])).toBeGreaterThan(1);
    const text = pdfText(bytes);
    expect(text).toContain('Trials');
    expect(text).toContain('Reaction time per trial');
    expect(text).toContain('Median RT 250 ms'); // the median from the summary
  });

  it('handles a session without trials or summary', () => {
    const s = { ...session([]), summary_json: null, completed_at: null, status: 'in_progress' };
    const bytes = sessionReportPdf(s, null);
    checkStructure(bytes);
    expect(pdfText(bytes)).toContain('No trials stored for this session.');
  });

  const patient: Patient = {
    id: 'p',
    external_id: 'Ż-17',
    first_name: 'Łucja',
    last_name: 'Dvořák',
    dob: '1970-05-04',
    notes: '',
    archived: false,
    created_at: '2026-01-01 00:00:00',
    updated_at: '2026-01-01 00:00:00',
  };

  it('shows the patient and the protocol as entered', () => {
    const s = { ...session(trials.slice(0, 5)), protocol_snapshot_json: '{"name":"Περιφερικός χρόνος – Тест"}' };
    const bytes = sessionReportPdf(s, patient);
    const text = pdfText(bytes);
    for (const t of ['Dvořák, Łucja', 'External ID Ż-17', 'Protocol Περιφερικός χρόνος – Тест'])
      expect(text).toContain(t);
    expect(text).not.toContain('outside the report');
    expect(pdfFonts(bytes).every((f) => f.embedded && f.subset)).toBe(true);
  });

  it.each<[string, Partial<Patient>, string]>([
    ['Chinese', { first_name: '小龍', last_name: '李', external_id: '病歷-17' }, '手術後'],
    ['Arabic', { first_name: 'محمد', last_name: 'عبد الله', external_id: 'ملف سبعة' }, 'بعد'],
    ['emoji', { first_name: 'Ana 😀', last_name: 'Ruiz 👩‍⚕️', external_id: 'A-1 ✓' }, 'post 🏥'],
  ])('prints a patient named in %s whole, with no character left out', (_, names, label) => {
    const s = { ...session(trials.slice(0, 5)), session_label: label };
    const bytes = sessionReportPdf(s, { ...patient, ...names });
    const text = pdfText(bytes, { layout: true }).replace(/[\u202a-\u202e]/g, '');
    for (const t of [names.first_name!, names.last_name!, names.external_id!, label]) expect(text).toContain(t);
    expect(text).not.toContain('outside the report');
    expect(text).not.toContain('\ufffd');
  });

  it('prints the comparison the page shows, with why the earlier session is like this one', () => {
    const snapshot = JSON.stringify({ id: 'pr', name: 'Std', params: { trials: 5 } });
    const hits = (rts: number[]): Trial[] =>
      rts.map((rt, i) => ({ ...trials[1], id: i, trial_index: i, is_catch: false, rt_ms: rt, outcome: 'hit' }));
    const now = hits([240, 250, 260, 250, 250]);
    const s = {
      ...session(now),
      protocol_snapshot_json: snapshot,
      summary_json: JSON.stringify(summarize('central_rt', scoreStored(now))),
    };
    const then = sess('then', {
      protocol_snapshot_json: snapshot,
      started_at: '2026-02-01T10:00:00+00:00',
      summary_json: JSON.stringify(summarize('central_rt', scoreStored(hits([270, 270, 270, 270, 270])))),
    });
    const other = sess('other', {
      protocol_snapshot_json: JSON.stringify({ id: 'pr2', name: 'Long', params: { trials: 9 } }),
      started_at: '2026-02-15T10:00:00+00:00',
    });
    const text = pdfText(
      sessionReportPdf(s, patient, new Date(), {
        comparisons: [{ title: 'Previous “pre” session', session: then }],
        passedOver: [other],
      }),
    );
    expect(text).toContain('Comparison');
    expect(text).toContain('Previous “pre” session (2026-02-01');
    expect(text).toContain('Compared because it ran the same protocol with the same parameters.');
    expect(text).toContain('Median RT 250 ms 270 ms ▼ 20 ms better');
    expect(text).toMatch(
      /The “pre” session of 2026-02-15 [\d:]+ \(“Long”\) ran another protocol, so it is not compared\./,
    );
    expect(pdfText(sessionReportPdf(s, patient))).toContain(
      'No earlier session of the same protocol, parameters and eye to compare with.',
    );
    // An earlier session that was paused is said to be so, with the like one that was not.
    const paused = {
      ...then,
      summary_json: JSON.stringify({
        ...JSON.parse(then.summary_json!),
        interruptions: [{ reason: 'focus lost', duration_ms: 4000 }],
      }),
    };
    const calm = sess('calm', { protocol_snapshot_json: snapshot, started_at: '2026-01-10T10:00:00+00:00' });
    const marked = pdfText(
      sessionReportPdf(s, patient, new Date(), {
        comparisons: [{ title: 'Previous “pre” session', session: paused, undisturbed: calm }],
        passedOver: [],
      }),
    );
    expect(marked.replace(/\s+/g, ' ')).toMatch(
      /The session compared with \(2026-02-01 [\d:]+\) was disturbed: read its figures with care\. A like session that nothing disturbed is that of 2026-01-10/,
    );
  });

  it('says which characters it could not show', () => {
    const bytes = sessionReportPdf(session([]), { ...patient, first_name: 'नमन', last_name: 'Łoś' });
    const text = pdfText(bytes);
    expect(text).toContain('Łoś, नमन');
    expect(text).toContain("outside the report's fonts: U+0928 U+092E");
  });

  // The longest texts the forms take, with blanks and without: every word on the page, none over another.
  const long = (word: string, n: number) =>
    Array.from({ length: Math.ceil(n / (word.length + 1)) }, () => word)
      .join(' ')
      .slice(0, n);
  const longest: [string, Patient, string, string][] = [
    [
      'words',
      {
        ...patient,
        first_name: long('Maria Magdalena', LIMITS.name),
        last_name: long('Konstantinopoulou-Papadimitriou', LIMITS.name),
        external_id: long('MRN', LIMITS.externalId),
      },
      long('Central RT – vigilance (exponential foreperiod) (copy)', LIMITS.protocolName),
      long('follow-up', LIMITS.label),
    ],
    [
      'no blanks',
      {
        ...patient,
        first_name: 'W'.repeat(LIMITS.name),
        last_name: 'Ш'.repeat(LIMITS.name),
        external_id: 'M'.repeat(LIMITS.externalId),
      },
      'W'.repeat(LIMITS.protocolName),
      'W'.repeat(LIMITS.label),
    ],
  ];
  const overlap = (a: PdfWord, b: PdfWord) =>
    a.page === b.page &&
    Math.min(a.xMax, b.xMax) - Math.max(a.xMin, b.xMin) > 0.5 &&
    Math.min(a.yMax, b.yMax) - Math.max(a.yMin, b.yMin) > 0.5;

  it.each(longest)(
    "at the forms' longest texts (%s) sets every word on the page and none over another",
    (_, p, protocol, label) => {
      const s = {
        ...session(trials.slice(0, 30)),
        test_type: 'visual_field',
        session_label: label,
        protocol_snapshot_json: JSON.stringify({ name: protocol }),
      };
      const words = pdfWords(sessionReportPdf(s, p));
      expect(words.length).toBeGreaterThan(100);
      for (const w of words) {
        expect(
          w.xMin >= 0 && w.yMin >= 0 && w.xMax <= w.pageWidth && w.yMax <= w.pageHeight,
          `${w.text} at ${w.xMin}–${w.xMax}, ${w.yMin}–${w.yMax}`,
        ).toBe(true);
      }
      const clashes: string[] = [];
      for (let i = 0; i < words.length; i++) {
        for (let j = i + 1; j < words.length; j++)
          if (overlap(words[i], words[j])) clashes.push(`"${words[i].text}" and "${words[j].text}"`);
      }
      expect(clashes).toEqual([]);
      // Whatever the header shortens stands whole elsewhere.
      const text = pdfText(sessionReportPdf(s, p)).replace(/\s+/g, '');
      for (const v of [p.first_name, p.last_name, p.external_id!, protocol, label])
        expect(text).toContain(v.replace(/\s+/g, ''));
    },
  );
});
