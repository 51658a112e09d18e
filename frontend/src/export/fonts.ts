// The report's fonts. A text is set in its own face (regular or bold), part of the page's
// script; what that face lacks comes from the fallbacks, in order: Chinese and Japanese,
// Korean, then emoji and symbols. The fallbacks are some 5.7 MB, so they are files of the
// page's own that are read only once a report is made, not with every start of the page.
import boldUrl from './fonts/DejaVuSans-Bold.ttf?inline';
import regularUrl from './fonts/DejaVuSans.ttf?inline';
import cjkUrl from './fonts/DroidSansFallback.ttf?url';
import hangulUrl from './fonts/BaekmukDotum.ttf?url';
import symbolsUrl from './fonts/Symbola.ttf?url';
import { parseTrueType, type TrueTypeFont } from './truetype';

/** The faces a caller chooses. */
export type Font = 'regular' | 'bold';
type Fallback = 'cjk' | 'hangul' | 'symbols';
/** Every face a document may embed. */
export type Face = Font | Fallback;

export const FONT_NAMES: Record<Face, string> = {
  regular: 'DejaVuSans',
  bold: 'DejaVuSans-Bold',
  cjk: 'DroidSansFallback',
  hangul: 'BaekmukDotum',
  symbols: 'Symbola',
};

const FALLBACK_URLS: Record<Fallback, string> = { cjk: cjkUrl, hangul: hangulUrl, symbols: symbolsUrl };

/** The faces tried for a character of a text set in `font`, first choice first. */
export const FACES_FOR: Record<Font, Face[]> = {
  regular: ['regular', 'cjk', 'hangul', 'symbols'],
  bold: ['bold', 'cjk', 'hangul', 'symbols'],
};

function decode(dataUrl: string): Uint8Array {
  const text = atob(dataUrl.slice(dataUrl.indexOf(',') + 1));
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

const loaded: Partial<Record<Face, TrueTypeFont>> = {};

/** Whether a face can be drawn from now: the own faces always, a fallback once loaded. */
export function hasFace(face: Face): boolean {
  return face === 'regular' || face === 'bold' || loaded[face] !== undefined;
}

/** A face that `hasFace`; the own faces are parsed on first use. */
export function reportFont(face: Face): TrueTypeFont {
  if (face === 'regular' || face === 'bold')
    return (loaded[face] ??= parseTrueType(decode(face === 'bold' ? boldUrl : regularUrl)));
  const font = loaded[face];
  if (!font) throw new Error(`the report font ${FONT_NAMES[face]} is not loaded`);
  return font;
}

async function fetchBytes(url: string): Promise<Uint8Array> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`the report font ${url} could not be read (${response.status})`);
  return new Uint8Array(await response.arrayBuffer());
}

let loading: Promise<void> | null = null;

/** Reads the fallback faces, once; a failed read may be tried again. */
export function loadReportFonts(read: (url: string) => Promise<Uint8Array> = fetchBytes): Promise<void> {
  loading ??= Promise.all(
    (Object.keys(FALLBACK_URLS) as Fallback[]).map(async (face) => {
      loaded[face] ??= parseTrueType(await read(FALLBACK_URLS[face]));
    }),
  ).then(
    () => undefined,
    (e: unknown) => {
      loading = null;
      throw e;
    },
  );
  return loading;
}
