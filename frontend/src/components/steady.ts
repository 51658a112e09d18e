// Messages that appear or go while a pointer button is held would move the controls below them,
// and the release would then land beside the control that was pressed, so the click is lost
// (a field commits its value, and shows its message, when the press takes the focus away). What
// a view shows through this hook stays as it was until the press has ended and its click has run.
import { useEffect, useReducer, useRef } from 'preact/hooks';

let pressed = false;
const waiting = new Set<() => void>();

function released(): void {
  // After the click that follows the release in the same task.
  setTimeout(() => {
    pressed = false;
    for (const show of [...waiting]) show();
  }, 0);
}

if (typeof window !== 'undefined') {
  window.addEventListener(
    'pointerdown',
    () => {
      pressed = true;
    },
    true,
  );
  window.addEventListener('pointerup', released, true);
  window.addEventListener('pointercancel', released, true);
  window.addEventListener('blur', released);
}

/** `value` as last seen while no pointer button was held. */
export function useSteadyWhilePressed<T>(value: T): T {
  const shown = useRef(value);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  if (!pressed) shown.current = value;
  useEffect(() => {
    const show = () => redraw(undefined);
    waiting.add(show);
    return () => {
      waiting.delete(show);
    };
  }, []);
  return shown.current;
}
