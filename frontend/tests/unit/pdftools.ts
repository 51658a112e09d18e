// Reads written PDF files back with poppler's command-line tools, as a reader of the file would.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { loadReportFonts } from '../../src/export/fonts';

function withFile<T>(bytes: Uint8Array, run: (path: string) => T): T {
  const dir = mkdtempSync(join(tmpdir(), 'tessellane-pdf-'));
  try {
    const path = join(dir, 'report.pdf');
    writeFileSync(path, bytes);
    return run(path);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * The text of every page, as pdftotext extracts it (UTF-8): in the order it was drawn, or
 * with `layout` as a reader sees it, right-to-left runs turned back into reading order.
 */
export const pdfText = (bytes: Uint8Array, how: { layout?: boolean } = {}): string =>
  withFile(bytes, (p) =>
    execFileSync('pdftotext', ['-enc', 'UTF-8', ...(how.layout ? [] : ['-raw']), p, '-'], { encoding: 'utf8' }),
  );

export interface PdfFontRow {
  name: string;
  type: string;
  encoding: string;
  embedded: boolean;
  subset: boolean;
  unicode: boolean;
}

/** The fonts table of pdffonts. */
export const pdfFonts = (bytes: Uint8Array): PdfFontRow[] =>
  withFile(bytes, (p) => execFileSync('pdffonts', [p], { encoding: 'utf8' }))
    .split('\n')
    .slice(2)
    .filter((l) => l.trim() !== '')
    .map((l) => {
      const m = /^(\S+)\s+(.+?)\s{2,}(\S+)\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+$/.exec(l);
      if (!m) throw new Error(`unexpected pdffonts line: ${l}`);
      return {
        name: m[1],
        type: m[2],
        encoding: m[3],
        embedded: m[4] === 'yes',
        subset: m[5] === 'yes',
        unicode: m[6] === 'yes',
      };
    });

export interface PdfWord {
  page: number;
  pageWidth: number;
  pageHeight: number;
  text: string;
  xMin: number;
  yMin: number;
  xMax: number;
  yMax: number;
}

const unescape = (t: string) =>
  t
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&amp;/g, '&');

/** Every word with its box in points from the page's top left, as pdftotext -bbox gives them. */
export const pdfWords = (bytes: Uint8Array): PdfWord[] =>
  withFile(bytes, (p) =>
    execFileSync('pdftotext', ['-enc', 'UTF-8', '-bbox', p, '-'], { encoding: 'utf8' })
      .split(/<page /)
      .slice(1)
      .flatMap((chunk, page) => {
        const size = /width="([\d.]+)" height="([\d.]+)"/.exec(chunk)!;
        const words = [
          ...chunk.matchAll(
            /<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)<\/word>/g,
          ),
        ];
        return words.map((m) => ({
          page,
          pageWidth: Number(size[1]),
          pageHeight: Number(size[2]),
          text: unescape(m[5]),
          xMin: Number(m[1]),
          yMin: Number(m[2]),
          xMax: Number(m[3]),
          yMax: Number(m[4]),
        }));
      }),
  );

/** The report's fallback fonts, read from the source tree as the page reads them from its own files. */
export const loadFontsFromDisk = () =>
  loadReportFonts(async (url) => new Uint8Array(readFileSync(new URL(`../..${url}`, import.meta.url))));
