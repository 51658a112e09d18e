// What the page does once at start, and again after the data file was replaced.
import { errorText } from '../api/bridge';
import { seedBuiltinProtocols } from '../api/commands';
import { appVersion, log } from '../api/plugins';
import { builtinDefs } from '../protocols/builtins';
import { appInfo } from './app';
import { startRecords } from './records';
import { journal } from './journal';
import { loadSettings } from './settings';

async function seed(): Promise<void> {
  try {
    await seedBuiltinProtocols(builtinDefs());
    appInfo.set((s) => ({ ...s, seedError: null }));
  } catch (e) {
    const message = errorText(e);
    log('error', `seeding the built-in protocols failed: ${message}`);
    appInfo.set((s) => ({ ...s, seedError: message }));
  }
}

async function settings(): Promise<void> {
  try {
    await loadSettings();
  } catch (e) {
    log('warn', `reading the settings failed: ${errorText(e)}`);
  }
}

export async function startup(): Promise<void> {
  const version = appVersion().catch(() => null);
  const ready = Promise.all([seed(), settings()]);
  // Asked after the start-up calls, so that the native side answers those first.
  void startRecords();
  await ready;
  appInfo.set((s) => ({ ...s }));
  const v = await version;
  appInfo.set((s) => ({ ...s, version: v }));
}

/** A restore or an erase brings other (or no) built-ins and settings: bring them back in line. */
export async function afterDataReplaced(): Promise<void> {
  // Its journal belongs to the data file now in place.
  journal.forget();
  await Promise.all([seed(), settings()]);
}
