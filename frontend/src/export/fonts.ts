// The report's fonts, part of the page's script: the page may read nothing from disk.
import boldUrl from './fonts/DejaVuSans-Bold.ttf?inline';
import regularUrl from './fonts/DejaVuSans.ttf?inline';
import { parseTrueType, type TrueTypeFont } from './truetype';

export type Font = 'regular' | 'bold';

export const FONT_NAMES: Record<Font, string> = { regular: 'DejaVuSans', bold: 'DejaVuSans-Bold' };

function decode(dataUrl: string): Uint8Array {
  const text = atob(dataUrl.slice(dataUrl.indexOf(',') + 1));
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const loaded: Partial<Record<Font, TrueTypeFont>> = {};

/** Parsed on first use: most sessions of the page never print a report. */
export function reportFont(font: Font): TrueTypeFont {
  return (loaded[font] ??= parseTrueType(decode(font === 'bold' ? boldUrl : regularUrl)));
}
