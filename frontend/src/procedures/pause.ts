// A run that something disturbed stops at once and waits for the examiner. Whatever the
// cause (focus lost, the window changed, the store fell behind), the stage shows why and
// offers the same two choices: go on, or stop.
import type { TrialPlan } from './sequence';

export type PauseAnswer = { go: true } | { go: false; why?: string };

/** One pause as the session keeps it. */
export interface Interruption {
  /** What caused it: "focus", "hidden", "stage", "stall" or another cause the run names. */
  kind: string;
  /** The text the examiner read: the first cause, then each that came while the pause lasted. */
  reason: string;
  /** Wall-clock time the pause began (ISO 8601). */
  at: string;
  /** Null for a pause the run was cut off in: it never ended. */
  duration_ms: number | null;
  /** The trial under way, which was not scored but run again at the end of its block. */
  trial_index: number | null;
  practice: boolean;
  outcome: 'went_on' | 'stopped';
  /** Why the run stopped, when it did not go on. */
  stop_reason?: string;
  /** The stage measured again, for a change of the window. */
  stage?: { width_px: number; height_px: number; fullscreen: boolean; device_pixel_ratio: number };
}

/** The key the examiner goes on with: never one of the patient's response keys. */
export function goOnKey(responseKeys: string[]): string {
  return ['Enter', 'Insert', 'F2'].find((k) => !responseKeys.includes(k)) ?? 'F2';
}

/**
 * Puts a trial back at the end of its own block (practice or stored), so the run still
 * holds every planned trial and the practice still comes first.
 */
export function requeue(queue: TrialPlan[], plan: TrialPlan): void {
  let at = -1;
  for (let i = 0; i < queue.length; i++) if (queue[i].practice === plan.practice) at = i;
  if (at >= 0) queue.splice(at + 1, 0, plan);
  else if (plan.practice) queue.unshift(plan);
  else queue.push(plan);
}

/**
 * The causes of one pause, one text for each kind, in the order they came: the first, then each
 * that came while the pause lasted. A later text of a kind says it better and takes its place.
 */
export class PauseCauses {
  private readonly list = new Map<string, string>();
  private readonly listeners = new Set<() => void>();

  constructor(
    readonly firstKind: string,
    first: string,
  ) {
    this.list.set(firstKind, first);
  }

  get text(): string {
    return [...this.list.values()].join(' ');
  }

  /** True once a cause of another kind joined the first. */
  get joined(): boolean {
    return this.list.size > 1;
  }

  has(kind: string): boolean {
    return this.list.has(kind);
  }

  set(kind: string, reason: string): void {
    if (this.list.get(kind) === reason) return;
    this.list.set(kind, reason);
    for (const fn of [...this.listeners]) fn();
  }

  /** The shown text with `first` in place of the first cause's. */
  textWithFirst(first: string): string {
    return [first, ...[...this.list.values()].slice(1)].join(' ');
  }

  /** Called after each change; returns the way to stop. */
  subscribe(fn: () => void): () => void {
    this.listeners.add(fn);
    return () => this.listeners.delete(fn);
  }
}

/** How often a pause looks again at what keeps the run from going on, in milliseconds. */
const BLOCKED_POLL_MS = 100;

export interface PauseBox {
  /** The examiner's choice. */
  choice: Promise<'go' | 'stop'>;
  /** Shows another reason in place of the one shown. */
  setReason(text: string): void;
  /** Takes the box away, as a stop, when the run cannot go on whatever the examiner chooses. */
  dismiss(): void;
}

/**
 * Shows why the run paused and waits for the examiner's choice. With `stopOnly` the run
 * cannot go on and the only choice is to acknowledge the stop. While `blocked` names a reason,
 * going on is refused and the box says what to do instead.
 */
export function openPause(
  layer: HTMLElement,
  o: {
    reason: string;
    goOnKey: string;
    stopOnly?: boolean;
    /** In place of the words about the trial under way, where none was. */
    hint?: string;
    /** The stop button's words, where stopping does more than stop. */
    stopLabel?: string;
    /** What keeps the run from going on now, in the examiner's words; null when nothing does. */
    blocked?: () => string | null;
  },
): PauseBox {
  const box = document.createElement('div');
  box.className = 'test-pause';
  box.setAttribute('role', 'alertdialog');
  box.setAttribute('aria-label', 'The test is paused');
  const title = document.createElement('p');
  title.className = 'test-pause-title';
  title.textContent = o.stopOnly ? 'The test has stopped.' : 'The test is paused.';
  const reason = document.createElement('p');
  reason.className = 'test-pause-reason';
  reason.textContent = o.reason;
  const hint = document.createElement('p');
  hint.className = 'test-pause-hint';
  const keyText = o.goOnKey === 'Enter' ? 'Enter' : o.goOnKey;
  hint.textContent = o.stopOnly
    ? 'Press Escape or choose “Close” to see what was stored.'
    : `${o.hint ?? 'The trial under way was not scored; it runs again at the end of its block.'} Press ${keyText} to go on, or Escape to stop the test.`;
  const blockedLine = document.createElement('p');
  blockedLine.className = 'test-pause-blocked';
  blockedLine.setAttribute('role', 'status');
  const actions = document.createElement('div');
  actions.className = 'test-pause-actions';
  const goBtn = document.createElement('button');
  goBtn.type = 'button';
  goBtn.className = 'btn primary';
  goBtn.textContent = 'Go on';
  const stopBtn = document.createElement('button');
  stopBtn.type = 'button';
  stopBtn.className = 'btn';
  stopBtn.textContent = o.stopOnly ? 'Close' : (o.stopLabel ?? 'Stop the test');
  if (!o.stopOnly) actions.append(goBtn);
  actions.append(stopBtn);
  box.append(title, reason, hint, blockedLine, actions);
  layer.append(box);
  const blocker = () => (o.stopOnly ? null : (o.blocked?.() ?? null));
  const showBlocked = () => {
    const why = blocker();
    blockedLine.textContent = why ?? '';
    blockedLine.hidden = why === null;
    return why;
  };
  showBlocked();
  let dismiss = () => {};
  const choice = new Promise<'go' | 'stop'>((resolve) => {
    const poll = setInterval(showBlocked, BLOCKED_POLL_MS);
    const done = (a: 'go' | 'stop') => {
      // Refused while the run could not go on as planned: the box stays and says why.
      if (a === 'go' && showBlocked() !== null) return;
      clearInterval(poll);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('focus', showBlocked);
      window.removeEventListener('blur', showBlocked);
      document.removeEventListener('visibilitychange', showBlocked);
      box.remove();
      resolve(a);
    };
    const onKey = (e: KeyboardEvent) => {
      // Nothing reaches the run while it is paused; a held key does not count as a choice.
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.repeat) return;
      if (e.key === 'Escape') done('stop');
      else if (!o.stopOnly && e.key === o.goOnKey) done('go');
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('focus', showBlocked);
    window.addEventListener('blur', showBlocked);
    document.addEventListener('visibilitychange', showBlocked);
    // Kept from the layer: a click on it may start what waits behind the box.
    goBtn.addEventListener('click', (e) => {
      e.stopPropagation();
      done('go');
    });
    stopBtn.addEventListener('click', (e) => {
      e.stopPropagation();
      done('stop');
    });
    dismiss = () => done('stop');
  });
  return {
    choice,
    setReason: (text) => {
      reason.textContent = text;
    },
    dismiss: () => dismiss(),
  };
}

/** Shows why the run paused and waits for the examiner's choice (see openPause). */
export function askToGoOn(layer: HTMLElement, o: Parameters<typeof openPause>[1]): Promise<'go' | 'stop'> {
  return openPause(layer, o).choice;
}
