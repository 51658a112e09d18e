// A view's data loading and its actions, each with the failure kept for display.
import { useCallback, useEffect, useRef, useState } from 'preact/hooks';
import { problem, type Problem } from '../messages';

interface Loaded<T> {
  data: T | undefined;
  error: Problem | null;
  loading: boolean;
  reload: () => void;
}

/** Runs `load` on mount and whenever `deps` change; the newest call wins. `what` names a failure. */
export function useLoad<T>(load: () => Promise<T>, deps: unknown[], what = 'The data could not be loaded.'): Loaded<T> {
  const [data, setData] = useState<T | undefined>(undefined);
  const [error, setError] = useState<Problem | null>(null);
  const [loading, setLoading] = useState(true);
  const [tick, setTick] = useState(0);
  const seq = useRef(0);
  useEffect(() => {
    const n = ++seq.current;
    setLoading(true);
    load().then(
      (v) => {
        if (n === seq.current) {
          setData(v);
          setError(null);
          setLoading(false);
        }
      },
      (e) => {
        if (n === seq.current) {
          setError(problem(what, e));
          setLoading(false);
        }
      },
    );
  }, [...deps, tick]);
  return { data, error, loading, reload: useCallback(() => setTick((t) => t + 1), []) };
}

/**
 * Runs one action at a time, keeping its failure for display. `what` says what could not be done
 * (a run may name its own); a text given to `setError` is the reason.
 */
export function useAction(what = 'That could not be done.'): {
  busy: boolean;
  error: Problem | null;
  setError: (e: string | Problem | null) => void;
  run: <T>(fn: () => Promise<T>, what?: string) => Promise<T | undefined>;
} {
  const [busy, setBusy] = useState(false);
  const [error, setProblem] = useState<Problem | null>(null);
  const busyRef = useRef(false);
  const setError = useCallback((e: string | Problem | null) => {
    setProblem(e === null || typeof e === 'object' ? e : problem(what, e));
  }, []);
  const run = useCallback(async <T>(fn: () => Promise<T>, whatNow?: string) => {
    if (busyRef.current) return undefined;
    busyRef.current = true;
    setBusy(true);
    setProblem(null);
    try {
      return await fn();
    } catch (e) {
      setProblem(problem(whatNow ?? what, e));
      return undefined;
    } finally {
      busyRef.current = false;
      setBusy(false);
    }
  }, []);
  return { busy, error, setError, run };
}

/**
 * The field a refusal names, by its id: `refuse` marks it and gives it the focus, so that it can be
 * put right at once; `invalid` is the field's aria-invalid.
 */
export function useFieldFault(): {
  refuse: (id: string) => void;
  clear: () => void;
  invalid: (id: string) => true | undefined;
} {
  const [at, setAt] = useState<string | null>(null);
  return {
    refuse: (id) => {
      setAt(id);
      document.getElementById(id)?.focus();
    },
    clear: () => setAt(null),
    invalid: (id) => (at === id ? true : undefined),
  };
}
