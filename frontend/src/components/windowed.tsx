// Long lists render only the rows in view (and a few around them); the rest is an empty gap of
// the same height, so scrolling, the scroll bar and the keyboard behave as with every row there.
import type { ComponentChildren, JSX, RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';

type WindowPart = { gap: number } | { start: number; end: number };

const OVERSCAN = 8;
const FIRST_ROWS = 40;
// Up to this many rows, a list is rendered whole: windowing would save nothing worth having.
const WHOLE = 100;

/**
 * The rendered parts of a list of `count` rows of about equal height: gaps and runs of rows.
 * `top` is where row 0 sits relative to the top of the visible area, `view` that area's height.
 * The row at `pinned` (the one holding the focus) is always rendered, with rows on either side:
 * Tab and Shift+Tab then find the next row even before the scroll that follows has been seen.
 */
export function windowParts(
  count: number,
  rowHeight: number,
  top: number,
  view: number,
  pinned: number | null,
  overscan = OVERSCAN,
): WindowPart[] {
  if (count <= WHOLE) return count ? [{ start: 0, end: count }] : [];
  const h = Math.max(1, rowHeight);
  const start = Math.min(count, Math.max(0, Math.floor(-top / h) - overscan));
  const end = Math.min(count, Math.max(start, Math.ceil((view - top) / h) + overscan));
  const runs: [number, number][] = [[start, end]];
  if (pinned !== null && pinned >= 0 && pinned < count) {
    runs.push([Math.max(0, pinned - overscan), Math.min(count, pinned + 1 + overscan)]);
    runs.sort((a, b) => a[0] - b[0]);
  }
  const parts: WindowPart[] = [];
  let at = 0;
  for (const [a, b] of runs) {
    if (b <= a) continue;
    const last = parts[parts.length - 1];
    // Runs that meet or overlap are one.
    if (last && !('gap' in last) && a <= last.end) {
      last.end = Math.max(last.end, b);
      at = last.end;
      continue;
    }
    if (a > at) parts.push({ gap: (a - at) * h });
    parts.push({ start: a, end: b });
    at = b;
  }
  if (count > at) parts.push({ gap: (count - at) * h });
  return parts;
}

function sameParts(a: WindowPart[], b: WindowPart[]): boolean {
  return a.length === b.length && a.every((p, i) => JSON.stringify(p) === JSON.stringify(b[i]));
}

/** The page's own scroll area, or the list itself when it scrolls on its own. */
function defaultScroller(el: HTMLElement): HTMLElement | null {
  return el.closest<HTMLElement>('.content') ?? (document.scrollingElement as HTMLElement | null);
}

/**
 * Windowing over `count` rows that are children of the element behind the returned ref.
 * Spacer children must carry the attribute data-gap, so that only real rows are measured.
 */
export function useRowWindow<E extends HTMLElement>(
  count: number,
  options: {
    estimate: number;
    /** True when the element itself scrolls (a pop-over list) rather than the page. */
    selfScrolling?: boolean;
  },
): { ref: RefObject<E | null>; parts: WindowPart[]; rowHeight: number; rowAt: (child: Element) => number | null } {
  const ref = useRef<E>(null);
  const height = useRef(options.estimate);
  const pinned = useRef<number | null>(null);
  const [parts, setParts] = useState<WindowPart[]>(() =>
    windowParts(count, options.estimate, 0, FIRST_ROWS * options.estimate, null, 0),
  );
  const partsRef = useRef(parts);
  partsRef.current = parts;
  const countRef = useRef(count);
  countRef.current = count;

  /** Index of the row that `child` is, among the rows rendered now. */
  const rowAt = (child: Element): number | null => {
    const body = ref.current;
    if (!body || child.parentElement !== body || child.hasAttribute('data-gap')) return null;
    let k = 0;
    for (const c of body.children) {
      if (c === child) break;
      if (!c.hasAttribute('data-gap')) k++;
    }
    for (const p of partsRef.current) {
      if ('gap' in p) continue;
      if (k < p.end - p.start) return p.start + k;
      k -= p.end - p.start;
    }
    return null;
  };

  const update = () => {
    const body = ref.current;
    if (!body) return;
    const rows = [...body.children].filter((c) => !c.hasAttribute('data-gap'));
    if (rows.length > 0) {
      // Each row on its own: a focused row kept far away must not count the gap before it.
      let sum = 0;
      for (const r of rows) sum += r.getBoundingClientRect().height;
      const measured = sum / rows.length;
      if (measured > 0 && Math.abs(measured - height.current) > 0.5) height.current = measured;
    }
    let top: number, view: number;
    if (options.selfScrolling) {
      top = -body.scrollTop;
      view = body.clientHeight;
    } else {
      const scroller = defaultScroller(body);
      const area = scroller ? scroller.getBoundingClientRect() : { top: 0, bottom: window.innerHeight };
      top = body.getBoundingClientRect().top - area.top;
      view = Math.min(area.bottom, window.innerHeight) - area.top;
    }
    const next = windowParts(countRef.current, height.current, top, view, pinned.current);
    if (!sameParts(next, partsRef.current)) setParts(next);
  };

  useLayoutEffect(update);

  useEffect(() => {
    const body = ref.current;
    if (!body) return undefined;
    const scroller = options.selfScrolling ? body : defaultScroller(body);
    let frame = 0;
    const soon = () => {
      if (!frame)
        frame = requestAnimationFrame(() => {
          frame = 0;
          update();
        });
    };
    const onFocusIn = (e: FocusEvent) => {
      let el = e.target as Element | null;
      while (el && el.parentElement !== body) el = el.parentElement;
      pinned.current = el ? rowAt(el) : null;
      // Now, not at the next frame: a key pressed before it must find the row after this one.
      update();
    };
    const onFocusOut = (e: FocusEvent) => {
      if (!body.contains(e.relatedTarget as Node | null)) pinned.current = null;
    };
    scroller?.addEventListener('scroll', soon, { passive: true });
    window.addEventListener('resize', soon);
    body.addEventListener('focusin', onFocusIn);
    body.addEventListener('focusout', onFocusOut);
    return () => {
      cancelAnimationFrame(frame);
      scroller?.removeEventListener('scroll', soon);
      window.removeEventListener('resize', soon);
      body.removeEventListener('focusin', onFocusIn);
      body.removeEventListener('focusout', onFocusOut);
    };
  }, []);

  return { ref, parts, rowHeight: height.current, rowAt };
}

/** The rendered rows of `items` in their parts, with spacer rows for the gaps. */
export function renderParts<T>(
  parts: WindowPart[],
  items: readonly T[],
  row: (item: T, index: number) => ComponentChildren,
  gap: (height: number, key: string) => JSX.Element,
): ComponentChildren[] {
  const out: ComponentChildren[] = [];
  parts.forEach((p, k) => {
    if ('gap' in p) out.push(gap(p.gap, `gap-${k}`));
    else for (let i = p.start; i < p.end && i < items.length; i++) out.push(row(items[i], i));
  });
  return out;
}

/** A table body over many rows; `row` must give each row a key. */
export function WindowedBody<T>(props: {
  items: readonly T[];
  columns: number;
  estimate: number;
  row: (item: T, index: number) => ComponentChildren;
}) {
  const win = useRowWindow<HTMLTableSectionElement>(props.items.length, { estimate: props.estimate });
  return (
    <tbody ref={win.ref}>
      {renderParts(win.parts, props.items, props.row, (h, key) => (
        <tr key={key} data-gap="" aria-hidden="true" class="row-gap">
          <td colSpan={props.columns} style={{ height: `${h}px` }} />
        </tr>
      ))}
    </tbody>
  );
}
