// Plug-in calls the page is granted: window controls, native dialogs, app info, updater, log.
import { invoke, listen, type Invoke } from './bridge';

/** The window's controls over one way of calling the native side. */
export const windowOver = (invoke: Invoke) => ({
  minimize: () => invoke<null>('plugin:window|minimize'),
  toggleMaximize: () => invoke<null>('plugin:window|toggle_maximize'),
  close: () => invoke<null>('plugin:window|close'),
  startDragging: () => invoke<null>('plugin:window|start_dragging'),
  isMaximized: () => invoke<boolean>('plugin:window|is_maximized'),
  setFullscreen: (value: boolean) => invoke<null>('plugin:window|set_fullscreen', { value }),
});

export const appWindow = windowOver(invoke);

export interface FileFilter {
  name: string;
  extensions: string[];
}

export const dialog = {
  save: (defaultPath: string, filters: FileFilter[], title?: string) =>
    invoke<string | null>('plugin:dialog|save', { options: { defaultPath, filters, title } }),
  openFile: async (filters: FileFilter[], title?: string) =>
    first(
      await invoke<string | string[] | null>('plugin:dialog|open', {
        options: { directory: false, multiple: false, filters, title },
      }),
    ),
  openFolder: async (title?: string) =>
    first(
      await invoke<string | string[] | null>('plugin:dialog|open', {
        options: { directory: true, multiple: false, title },
      }),
    ),
};

function first(v: string | string[] | null): string | null {
  if (Array.isArray(v)) return v[0] ?? null;
  return v ?? null;
}

export const appVersion = () => invoke<string>('plugin:app|version');

type LogLevel = 'trace' | 'debug' | 'info' | 'warn' | 'error';
const LEVELS: Record<LogLevel, number> = { trace: 1, debug: 2, info: 3, warn: 4, error: 5 };

/** Best effort: a failing log call must never break the view that logs. */
export const logOver =
  (invoke: Invoke) =>
  (level: LogLevel, message: string): void => {
    invoke('plugin:log|log', { level: LEVELS[level], message }).catch(() => undefined);
  };

export const log = logOver(invoke);

export interface UpdateInfo {
  rid?: number;
  version: string;
  currentVersion?: string;
  date?: string | null;
  body?: string | null;
}

export type UpdateProgress =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

const UPDATE_PROGRESS_EVENT = 'updater://download-progress';

export const updater = {
  check: () => invoke<UpdateInfo | null>('plugin:updater|check'),
  async downloadAndInstall(update: UpdateInfo, onProgress: (p: UpdateProgress) => void): Promise<void> {
    const stop = await listen(UPDATE_PROGRESS_EVENT, (p) => onProgress(p as UpdateProgress));
    try {
      await invoke<null>('plugin:updater|download_and_install', { rid: update.rid });
    } finally {
      stop();
    }
  },
};

export const restartApp = () => invoke<null>('plugin:process|restart');
