// Settings the page keeps in the data file (get_setting / set_setting), as JSON texts.
import { getSetting, resetSettings, setSetting } from '../api/commands';
import type { TrialJournal } from '../procedures/journal';
import { makeCalibration, parseCalibration, type Calibration } from '../procedures/calibration';
import { createStore } from './store';

export type Theme = 'light' | 'dark' | 'system';

export interface TestDefaults {
  /** Distance from the eyes to the screen, for converting degrees to pixels. */
  viewing_distance_cm: number;
  /** Label given to a new session. */
  session_label: string;
  /** Run tests in full screen. */
  fullscreen: boolean;
  /** Run the protocol's practice trials before the scored ones. */
  practice: boolean;
  /** Play a short sound at each response. */
  sound: boolean;
}

export const DEFAULT_TEST_DEFAULTS: TestDefaults = {
  viewing_distance_cm: 57,
  session_label: 'pre',
  fullscreen: true,
  practice: true,
  sound: false,
};

const SETTING_THEME = 'theme';
const SETTING_TEST_DEFAULTS = 'test_defaults';
const SETTING_CALIBRATION = 'calibration';

export const theme = createStore<Theme>('system');
export const testDefaults = createStore<TestDefaults>({ ...DEFAULT_TEST_DEFAULTS });
/** Null until the screen was measured: no test runs without it. */
export const calibration = createStore<Calibration | null>(null);

function isTheme(v: unknown): v is Theme {
  return v === 'light' || v === 'dark' || v === 'system';
}

/** Reads a stored JSON setting; a missing key or a text that is not JSON gives the fallback. */
async function readSetting<T>(key: string, fallback: T, check: (v: unknown) => v is T): Promise<T> {
  const text = await getSetting(key);
  if (text === null) return fallback;
  try {
    const v: unknown = JSON.parse(text);
    return check(v) ? v : fallback;
  } catch {
    return fallback;
  }
}

export function mergeTestDefaults(v: unknown): TestDefaults {
  const out = { ...DEFAULT_TEST_DEFAULTS };
  if (!v || typeof v !== 'object') return out;
  const o = v as Record<string, unknown>;
  if (typeof o.viewing_distance_cm === 'number' && o.viewing_distance_cm > 0)
    out.viewing_distance_cm = o.viewing_distance_cm;
  if (typeof o.session_label === 'string' && o.session_label.trim()) out.session_label = o.session_label;
  for (const k of ['fullscreen', 'practice', 'sound'] as const) if (typeof o[k] === 'boolean') out[k] = o[k] as boolean;
  return out;
}

export async function loadSettings(): Promise<void> {
  const [t, d, c] = await Promise.all([
    readSetting<Theme>(SETTING_THEME, 'system', isTheme),
    readSetting<unknown>(SETTING_TEST_DEFAULTS, null, (_v): _v is unknown => true),
    getSetting(SETTING_CALIBRATION),
  ]);
  // All at once, so that no view sees the new theme with the old defaults.
  theme.set(t);
  testDefaults.set(mergeTestDefaults(d));
  calibration.set(parseCalibration(c));
}

/**
 * The calibration a test uses: the measured screen at the viewing distance of the test
 * defaults, which is the one distance the settings, the calibration and the start dialog show.
 */
export function currentCalibration(c: Calibration | null, d: TestDefaults): Calibration | null {
  if (!c) return null;
  const mm = d.viewing_distance_cm * 10;
  return c.viewing_distance_mm === mm ? c : makeCalibration(c.px_per_mm, mm, c.method, new Date(c.calibrated_at));
}

/** Stores a measurement; its viewing distance becomes the test default too. */
export async function saveCalibration(c: Calibration): Promise<void> {
  await setSetting(SETTING_CALIBRATION, JSON.stringify(c));
  calibration.set(c);
  const d = testDefaults.get();
  if (d.viewing_distance_cm * 10 !== c.viewing_distance_mm)
    await saveTestDefaults({ ...d, viewing_distance_cm: c.viewing_distance_mm / 10 });
}

export async function saveTheme(t: Theme): Promise<void> {
  await setSetting(SETTING_THEME, JSON.stringify(t));
  theme.set(t);
}

/** Stores the defaults; a changed viewing distance is carried into the stored calibration. */
export async function saveTestDefaults(d: TestDefaults): Promise<void> {
  await setSetting(SETTING_TEST_DEFAULTS, JSON.stringify(d));
  testDefaults.set(d);
  const c = calibration.get();
  const moved = currentCalibration(c, d);
  if (c && moved && moved !== c) {
    await setSetting(SETTING_CALIBRATION, JSON.stringify(moved));
    calibration.set(moved);
  }
}

/** The settings were reset, but the journal could not be written back yet. */
export class JournalNotRestored extends Error {
  constructor(readonly cause: unknown) {
    super('the trials kept from interrupted tests could not be written back');
  }
}

/**
 * Puts every setting back to its default. The data file's reset removes every row, the trial
 * journal's too, so the journal is read first and written back at once: the answered trials of
 * interrupted tests stay. Throws when the reset failed (nothing changed), or when the journal could
 * not be written back; the journal then tries again by itself.
 */
export async function resetAllSettings(journal: TrialJournal): Promise<void> {
  const kept = Object.keys(await journal.load()).length > 0;
  await journal.settled();
  await resetSettings();
  if (kept) await journal.rewrite();
  const failure = kept ? journal.lastFailure : null;
  await loadSettings();
  if (failure !== null) throw new JournalNotRestored(failure);
}

const darkQuery = () => (typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null);

export function effectiveTheme(t: Theme, prefersDark = darkQuery()?.matches ?? false): 'light' | 'dark' {
  return t === 'system' ? (prefersDark ? 'dark' : 'light') : t;
}

/** Keeps `data-theme` on the root element in step with the setting and the desktop. */
export function applyTheme(): () => void {
  const apply = () => {
    document.documentElement.dataset.theme = effectiveTheme(theme.get());
  };
  apply();
  const stop = theme.subscribe(apply);
  const q = darkQuery();
  q?.addEventListener('change', apply);
  return () => {
    stop();
    q?.removeEventListener('change', apply);
  };
}
