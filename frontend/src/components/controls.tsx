// The page's own controls: modal, empty state, error text, segmented control, toggle switch,
// searchable select. Each works with the keyboard alone.
import type { ComponentChildren, RefObject } from 'preact';
import { useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { explain, type Problem } from '../messages';
import { charCount, cutEdit } from '../limits';
import { fold } from '../search';
import { renderParts, useRowWindow } from './windowed';

const FOCUSABLE =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

// Open modals, innermost last: Escape belongs to the innermost one even when focus was lost
// (a button that turns disabled while busy drops the focus to the body).
const modalStack: symbol[] = [];

export function Modal(props: {
  title: string;
  onClose: () => void;
  children: ComponentChildren;
  wide?: boolean;
  /** While busy, Escape and the backdrop do not close it. */
  busy?: boolean;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const latest = useRef(props);
  latest.current = props;
  // Before the first paint: an Escape pressed as soon as the dialog shows must close it.
  useLayoutEffect(() => {
    const me = Symbol('modal');
    modalStack.push(me);
    const before = document.activeElement as HTMLElement | null;
    const el = ref.current;
    const first = el?.querySelector<HTMLElement>('[data-autofocus]') ?? el?.querySelector<HTMLElement>(FOCUSABLE);
    first?.focus();
    const onDocKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented || modalStack[modalStack.length - 1] !== me) return;
      e.preventDefault();
      if (!latest.current.busy) latest.current.onClose();
    };
    document.addEventListener('keydown', onDocKey);
    return () => {
      document.removeEventListener('keydown', onDocKey);
      modalStack.splice(modalStack.indexOf(me), 1);
      before?.focus?.();
    };
  }, []);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'Tab' && ref.current) {
      const items = [...ref.current.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((x) => x.offsetParent !== null);
      if (items.length === 0) return;
      const first = items[0],
        last = items[items.length - 1];
      if (!ref.current.contains(document.activeElement)) {
        e.preventDefault();
        first.focus();
      } else if (e.shiftKey && document.activeElement === first) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && document.activeElement === last) {
        e.preventDefault();
        first.focus();
      }
    }
  };
  return (
    <div
      class="modal-backdrop"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && !props.busy) props.onClose();
      }}
    >
      <div
        class={`modal${props.wide ? ' wide' : ''}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        ref={ref}
        onKeyDown={onKeyDown}
      >
        <h2 id={titleId}>{props.title}</h2>
        {props.children}
      </div>
    </div>
  );
}

export function EmptyState(props: { title: string; children?: ComponentChildren }) {
  return (
    <div class="empty">
      <div class="empty-title">{props.title}</div>
      {props.children && <div>{props.children}</div>}
    </div>
  );
}

/**
 * A failure: what could not be done, then why; the original text behind "Details". A bare text
 * is explained the same way, without the first sentence.
 */
export function ErrorText(props: { error: string | Problem | null | undefined }) {
  const [open, setOpen] = useState(false);
  if (!props.error) return null;
  const p: Problem = typeof props.error === 'string' ? { what: '', ...explain(props.error) } : props.error;
  return (
    <div class="error-text" role="alert">
      {p.what && <strong>{p.what} </strong>}
      <span>{p.reason}</span>
      {p.detail && (
        <>
          {' '}
          <button type="button" class="link-button" aria-expanded={open} onClick={() => setOpen(!open)}>
            {open ? 'Hide details' : 'Details'}
          </button>
          <div class="error-detail mono" hidden={!open} data-testid="error-detail">
            {p.detail}
          </div>
        </>
      )}
    </div>
  );
}

/**
 * "12 / 100" under the text field `field` (its id), counting characters as a person sees them; red
 * once the text is longer than allowed. It also holds the field to its limit: an edit that would
 * go past it keeps what fits, in whole characters, and the count says how much was left out until
 * the next edit.
 */
export function CharCount(props: { value: string; max: number; id?: string; field: string }) {
  const n = charCount(props.value);
  const [left, setLeft] = useState(0);
  // The text before the edit under way: the field's as last seen, or the one the form gave since.
  const seen = useRef(props.value);
  const given = useRef(props.value);
  const typing = useRef(false);
  const composing = useRef(false);
  if (given.current !== props.value) {
    given.current = props.value;
    if (!composing.current) seen.current = props.value;
  }
  useEffect(() => {
    const el = document.getElementById(props.field) as HTMLInputElement | HTMLTextAreaElement | null;
    const parent = el?.parentElement;
    if (!el || !parent) return;
    const hold = (e: Event) => {
      if (e.target !== el || (e as CustomEvent).detail === 'cut') return;
      const cut = cutEdit(seen.current, el.value, props.max);
      if (cut.left > 0) {
        el.value = cut.text;
        el.setSelectionRange(cut.caret, cut.caret);
        // Keys typed on past the limit add up; a paste says what it alone left out.
        const typed = (e as InputEvent).inputType === 'insertText';
        setLeft((l) => (typed && typing.current ? l : 0) + cut.left);
        typing.current = typed;
      } else {
        setLeft(0);
        typing.current = false;
      }
      seen.current = el.value;
      // The form read the composed text before this cut; it is told of the cut one.
      if (cut.left > 0 && e.type === 'compositionend')
        el.dispatchEvent(new CustomEvent('input', { bubbles: true, detail: 'cut' }));
    };
    const onInput = (e: Event) => {
      if (!composing.current) hold(e);
    };
    // An input method's text is held to the limit once it is put in, not while it is composed.
    const onStart = () => {
      composing.current = true;
    };
    const onEnd = (e: Event) => {
      composing.current = false;
      hold(e);
    };
    // On the field's parent, so that the cut is made before the form reads the field.
    parent.addEventListener('input', onInput, true);
    el.addEventListener('compositionstart', onStart);
    el.addEventListener('compositionend', onEnd);
    return () => {
      parent.removeEventListener('input', onInput, true);
      el.removeEventListener('compositionstart', onStart);
      el.removeEventListener('compositionend', onEnd);
    };
  }, [props.field, props.max]);
  return (
    <span id={props.id} class={`char-count${n > props.max || left > 0 ? ' over' : ''}`} data-testid="char-count">
      {n} / {props.max}
      {left > 0 && (
        <span role="status">
          {' '}
          · Cut to {props.max} characters: {left} left out
        </span>
      )}
    </span>
  );
}

/** A short notice of what just happened, with the way back where there is one. */
export function Notice(props: {
  children: ComponentChildren;
  onUndo?: () => void;
  onClose: () => void;
  busy?: boolean;
}) {
  return (
    <div class="notice" role="status">
      <span>{props.children}</span>
      <span class="spacer" />
      {props.onUndo && (
        <button type="button" class="btn small" disabled={props.busy} onClick={props.onUndo}>
          Undo
        </button>
      )}
      <button type="button" class="btn ghost small" aria-label="Dismiss" onClick={props.onClose}>
        ×
      </button>
    </div>
  );
}

export interface Choice<T extends string> {
  value: T;
  label: string;
}

export function Segmented<T extends string>(props: {
  label: string;
  value: T;
  options: Choice<T>[];
  onChange: (v: T) => void;
}) {
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const idx = Math.max(
    0,
    props.options.findIndex((o) => o.value === props.value),
  );
  const move = (to: number) => {
    const n = props.options.length;
    const i = (to + n) % n;
    props.onChange(props.options[i].value);
    refs.current[i]?.focus();
  };
  return (
    <div class="segmented" role="radiogroup" aria-label={props.label}>
      {props.options.map((o, i) => (
        <button
          type="button"
          class="segment"
          role="radio"
          aria-checked={o.value === props.value}
          tabIndex={i === idx ? 0 : -1}
          ref={(el) => {
            refs.current[i] = el;
          }}
          onClick={() => props.onChange(o.value)}
          onKeyDown={(e) => {
            if (e.key === 'ArrowRight' || e.key === 'ArrowDown') {
              e.preventDefault();
              move(i + 1);
            } else if (e.key === 'ArrowLeft' || e.key === 'ArrowUp') {
              e.preventDefault();
              move(i - 1);
            }
          }}
        >
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function Toggle(props: { label: string; checked: boolean; onChange: (v: boolean) => void; disabled?: boolean }) {
  return (
    <button
      type="button"
      class="toggle"
      role="switch"
      aria-checked={props.checked}
      disabled={props.disabled}
      onClick={() => props.onChange(!props.checked)}
    >
      <span class="toggle-track" aria-hidden="true" />
      <span>{props.label}</span>
    </button>
  );
}

interface SelectOption {
  value: string;
  label: string;
  hint?: string;
}

/** A select box with a search field over a pop-over list. */
export function Select(props: {
  label: string;
  value: string;
  options: SelectOption[];
  onChange: (v: string) => void;
  placeholder?: string;
  id?: string;
}) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [active, setActive] = useState(0);
  const rootRef = useRef<HTMLDivElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const listId = useId();
  const folded = useMemo(
    () => (open ? props.options.map((o) => fold(`${o.label} ${o.hint ?? ''}`)) : []),
    [open, props.options],
  );
  const filtered = useMemo(() => {
    const q = fold(query.trim());
    return q && open ? props.options.filter((_, i) => folded[i].includes(q)) : props.options;
  }, [query, props.options, folded, open]);
  const current = props.options.find((o) => o.value === props.value);

  useCloseOnOutsideClick(open, rootRef, () => setOpen(false));

  const openList = () => {
    setQuery('');
    setActive(
      Math.max(
        0,
        props.options.findIndex((o) => o.value === props.value),
      ),
    );
    setOpen(true);
  };
  const choose = (o: SelectOption | undefined) => {
    if (!o) return;
    props.onChange(o.value);
    setOpen(false);
    buttonRef.current?.focus();
  };
  const onSearchKey = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setActive((a) => Math.min(a + 1, filtered.length - 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setActive((a) => Math.max(a - 1, 0));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      choose(filtered[active]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      setOpen(false);
      buttonRef.current?.focus();
    } else if (e.key === 'Tab') setOpen(false);
  };

  return (
    <div class="select" ref={rootRef}>
      <button
        type="button"
        id={props.id}
        class="select-button"
        ref={buttonRef}
        aria-haspopup="listbox"
        aria-expanded={open}
        aria-label={`${props.label}: ${current?.label ?? props.placeholder ?? ''}`}
        onClick={() => (open ? setOpen(false) : openList())}
        onKeyDown={(e) => {
          if (!open && (e.key === 'ArrowDown' || e.key === 'ArrowUp')) {
            e.preventDefault();
            openList();
          }
        }}
      >
        {current ? (
          <span class="select-current" title={current.label}>
            {current.label}
          </span>
        ) : (
          <span class="placeholder">{props.placeholder ?? 'Choose…'}</span>
        )}
        <span aria-hidden="true">▾</span>
      </button>
      {open && (
        <div class="select-pop">
          <input
            type="search"
            placeholder="Search…"
            aria-label={`Search ${props.label}`}
            aria-controls={listId}
            aria-activedescendant={filtered[active] ? `${listId}-${active}` : undefined}
            value={query}
            autoFocus
            ref={(el) => el?.focus()}
            onInput={(e) => {
              setQuery((e.target as HTMLInputElement).value);
              setActive(0);
            }}
            onKeyDown={onSearchKey}
          />
          {filtered.length === 0 && <div class="select-empty">No matches</div>}
          <OptionList
            id={listId}
            label={props.label}
            options={filtered}
            value={props.value}
            active={active}
            onChoose={choose}
            onHover={setActive}
          />
        </div>
      )}
    </div>
  );
}

/** The options of an open select; only those in the list's view are rendered. */
function OptionList(props: {
  id: string;
  label: string;
  options: SelectOption[];
  value: string;
  active: number;
  onChoose: (o: SelectOption) => void;
  onHover: (i: number) => void;
}) {
  const win = useRowWindow<HTMLUListElement>(props.options.length, { estimate: 32, selfScrolling: true });
  // The active option is kept in view, so that the arrow keys reach every one.
  useEffect(() => {
    const ul = win.ref.current;
    if (!ul) return;
    const h = win.rowHeight,
      top = props.active * h;
    if (top < ul.scrollTop) ul.scrollTop = top;
    else if (top + h > ul.scrollTop + ul.clientHeight) ul.scrollTop = top + h - ul.clientHeight;
  }, [props.active]);
  return (
    <ul class="select-list" role="listbox" id={props.id} aria-label={props.label} ref={win.ref}>
      {renderParts(
        win.parts,
        props.options,
        (o, i) => (
          <li
            key={o.value}
            id={`${props.id}-${i}`}
            role="option"
            aria-selected={o.value === props.value}
            class={`select-option${i === props.active ? ' active' : ''}`}
            onMouseDown={(e) => {
              e.preventDefault();
              props.onChoose(o);
            }}
            onMouseEnter={() => props.onHover(i)}
          >
            {o.label}
            {o.hint && <span class="muted"> · {o.hint}</span>}
          </li>
        ),
        (h, key) => (
          <li key={key} data-gap="" role="presentation" aria-hidden="true" style={{ height: `${h}px` }} />
        ),
      )}
    </ul>
  );
}

/** A button that shows a short "copied" state after it has done its job. */
export function useFlash(ms = 1200): [boolean, () => void] {
  const [on, setOn] = useState(false);
  const timer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  return [
    on,
    () => {
      setOn(true);
      window.clearTimeout(timer.current);
      timer.current = window.setTimeout(() => setOn(false), ms);
    },
  ];
}

/** While open, a press outside the element closes a pop-over. */
export function useCloseOnOutsideClick(open: boolean, rootRef: RefObject<HTMLElement | null>, close: () => void): void {
  useEffect(() => {
    if (!open) return;
    const onDoc = (e: MouseEvent) => {
      if (rootRef.current && !rootRef.current.contains(e.target as Node)) close();
    };
    document.addEventListener('mousedown', onDoc);
    return () => document.removeEventListener('mousedown', onDoc);
  }, [open]);
}
