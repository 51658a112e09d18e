// A run that something disturbed stops at once and waits for the examiner. Whatever the
// cause (focus lost, the window changed, the store fell behind), the stage shows why and
// offers the same two choices: go on, or stop.
import type { TrialPlan } from './sequence';

export type PauseAnswer = { go: true } | { go: false; why?: string };

/** One pause as the session keeps it. */
export interface Interruption {
  /** What caused it: "focus", "hidden", "stage" or another cause the run names. */
  kind: string;
  /** The text the examiner read. */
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
 * Shows why the run paused and waits for the examiner's choice. With `stopOnly` the run
 * cannot go on and the only choice is to acknowledge the stop.
 */
export function askToGoOn(layer: HTMLElement, o: {
  reason: string;
  goOnKey: string;
  stopOnly?: boolean;
  /** In place of the words about the trial under way, where none was. */
  hint?: string;
  /** The stop button's words, where stopping does more than stop. */
  stopLabel?: string;
}): Promise<'go' | 'stop'> {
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
  box.append(title, reason, hint, actions);
  layer.append(box);
  return new Promise((resolve) => {
    const done = (a: 'go' | 'stop') => {
      window.removeEventListener('keydown', onKey, true);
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
    // Kept from the layer: a click on it may start what waits behind the box.
    goBtn.addEventListener('click', (e) => { e.stopPropagation(); done('go'); });
    stopBtn.addEventListener('click', (e) => { e.stopPropagation(); done('stop'); });
  });
}
