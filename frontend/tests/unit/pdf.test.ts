import { describe, expect, it } from 'vitest';
import type { Trial } from '../../src/api/types';
import { PdfDocument, pdfString, pdfTextString, winAnsi } from '../../src/export/pdf';
import { sessionReportPdf } from '../../src/export/report';
import { session } from './fixtures';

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
  const entries = text.slice(startxref + head[0].length).split('\n').slice(0, count);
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
    doc.addPage().polyline([[0, 0], [10, 10], [20, 5]], [1, 0, 0]).rect(5, 5, 10, 10, 0.5);
    const objects = checkStructure(doc.bytes());
    expect(objects.get(2)).toContain('/Count 2');
    expect([...objects.values()].join('')).toContain('(Hello \\(world\\) \\\\ ok) Tj');
  });

  it('an empty document still has one page', () => {
    expect(checkStructure(new PdfDocument().bytes()).get(2)).toContain('/Count 1');
  });

  it.each<[string, number[]]>([
    ['abc', [0x61, 0x62, 0x63]],
    ['é°', [0xe9, 0xb0]],
    ['–€', [0x96, 0x80]],
    ['日', [0x3f]],
    ['e\u0301', [0xe9]], // composed first
  ])('WinAnsi of %s', (t, codes) => expect(winAnsi(t)).toEqual(codes));

  it('writes the document title as UTF-16', () => {
    expect(pdfTextString('A–ë')).toBe('<FEFF0041201300EB>');
  });

  it('escapes bytes outside printable ASCII in strings', () => {
    expect(pdfString('Müller – 5°')).toBe('(M\\374ller \\226 5\\260)');
  });
});

describe('session report', () => {
  const trials: Trial[] = Array.from({ length: 130 }, (_, i) => ({
    id: i, session_id: 's', trial_index: i, is_catch: i % 10 === 0, stim_json: '{"x_deg":10,"y_deg":-5,"long":"padding padding"}',
    onset_ts_ms: i * 1500, response_key: ' ', rt_ms: i % 10 === 0 ? null : 200 + (i % 7) * 10,
    outcome: i % 10 === 0 ? 'false_alarm' : 'hit', frame_drops: 0, extra_json: null,
  }));

  it('is a valid PDF that runs over several pages for a long session', () => {
    const bytes = sessionReportPdf(session(trials), null, new Date('2026-03-02T00:00:00Z'));
    const objects = checkStructure(bytes);
    expect(Number(/\/Count (\d+)/.exec(objects.get(2)!)![1])).toBeGreaterThan(1);
    const all = [...objects.values()].join('');
    expect(all).toContain('(Trials) Tj');
    expect(all).toContain('(Reaction time per trial) Tj');
    expect(all).toContain('(250 ms) Tj'); // the median from the summary
  });

  it('handles a session without trials or summary', () => {
    const s = { ...session([]), summary_json: null, completed_at: null, status: 'in_progress' };
    const all = [...checkStructure(sessionReportPdf(s, null)).values()].join('');
    expect(all).toContain('(No trials stored for this session.) Tj');
  });
});
