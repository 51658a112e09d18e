// A tiny observable value with a hook; enough for the page's few pieces of global state.
import { useEffect, useState } from 'preact/hooks';

export interface Store<T> {
  get(): T;
  set(next: T | ((prev: T) => T)): void;
  subscribe(fn: (v: T) => void): () => void;
}

export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  const subs = new Set<(v: T) => void>();
  return {
    get: () => value,
    set(next) {
      const v = typeof next === 'function' ? (next as (p: T) => T)(value) : next;
      if (Object.is(v, value)) return;
      value = v;
      for (const fn of [...subs]) fn(v);
    },
    subscribe(fn) {
      subs.add(fn);
      return () => subs.delete(fn);
    },
  };
}

export function useStore<T>(store: Store<T>): T {
  // Wrapped, so that a stored function is kept as the value and not called as an initialiser.
  const [v, setV] = useState(() => store.get());
  useEffect(() => {
    setV(() => store.get());
    return store.subscribe((next) => setV(() => next));
  }, [store]);
  return v;
}
