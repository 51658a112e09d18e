// The updater's progress, shared by the About view and the notice at the lower right.
import { errorText } from '../api/bridge';
import { log, restartApp, updater, type UpdateInfo, type UpdateProgress } from '../api/plugins';
import { createStore } from './store';

export type UpdateState =
  | { status: 'idle' }
  | { status: 'checking' }
  | { status: 'current' }
  | { status: 'available'; info: UpdateInfo; dismissed?: boolean }
  | { status: 'downloading'; info: UpdateInfo; received: number; total: number | null }
  | { status: 'installed'; info: UpdateInfo }
  | { status: 'error'; message: string; info?: UpdateInfo };

export const update = createStore<UpdateState>({ status: 'idle' });

export async function checkForUpdate(quiet = false): Promise<void> {
  const before = update.get();
  if (before.status === 'checking' || before.status === 'downloading') return;
  update.set({ status: 'checking' });
  try {
    const info = await updater.check();
    update.set(info ? { status: 'available', info } : { status: 'current' });
  } catch (e) {
    const message = errorText(e);
    log('warn', `update check failed: ${message}`);
    update.set(quiet ? { status: 'idle' } : { status: 'error', message });
  }
}

/** Folds one progress event into the state; pure so it can be tested. */
export function applyProgress(s: UpdateState, p: UpdateProgress): UpdateState {
  if (s.status !== 'downloading') return s;
  switch (p.event) {
    case 'Started':
      return { ...s, received: 0, total: p.data?.contentLength ?? null };
    case 'Progress':
      return { ...s, received: s.received + (p.data?.chunkLength ?? 0) };
    case 'Finished':
      return { ...s, received: s.total ?? s.received };
  }
  return s;
}

export async function installUpdate(): Promise<void> {
  const s = update.get();
  if (s.status !== 'available' && !(s.status === 'error' && s.info)) return;
  const info = s.info!;
  update.set({ status: 'downloading', info, received: 0, total: null });
  try {
    await updater.downloadAndInstall(info, (p) => update.set((cur) => applyProgress(cur, p)));
    update.set({ status: 'installed', info });
  } catch (e) {
    update.set({ status: 'error', message: errorText(e), info });
  }
}

export async function restartNow(): Promise<void> {
  try {
    await restartApp();
  } catch (e) {
    update.set((cur) => ({ status: 'error', message: errorText(e), info: 'info' in cur ? cur.info : undefined }));
  }
}
