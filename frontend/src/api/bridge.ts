// The one door to the native side. The host puts `window.__TESSELLANE__` in place before the
// page's script runs; without it (a plain browser) every call fails with a clear text.
import { nativeCalls } from './calls';

export interface Bridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Like invoke, but a large reply comes as a one-shot address to fetch instead of its value. Older hosts lack it. */
  invokeRaw?(cmd: string, args?: Record<string, unknown>): Promise<RawReply>;
  listen(event: string, cb: (payload: unknown) => void): Promise<number>;
  unlisten(id: number): void;
  emit(event: string, payload?: unknown): void;
}

declare global {
  interface Window {
    __TESSELLANE__?: Bridge;
  }
}

export const NO_BRIDGE = 'the native side is not available';

function bridge(): Bridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__TESSELLANE__;
}

/** Refusals arrive as plain strings; anything else is turned into text so it can be shown. */
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && 'message' in e && typeof (e as { message: unknown }).message === 'string') {
    return (e as { message: string }).message;
  }
  try {
    return JSON.stringify(e) ?? String(e);
  } catch {
    return String(e);
  }
}

export type CommandDone = (cmd: string, args: Record<string, unknown>, value: unknown) => void;
const doneListeners = new Set<CommandDone>();

/** Hears every call that succeeded, whoever made it, so kept copies of records can follow. */
export function onCommandDone(fn: CommandDone): () => void {
  doneListeners.add(fn);
  return () => doneListeners.delete(fn);
}

function tellDone(cmd: string, args: Record<string, unknown>, value: unknown): void {
  for (const fn of [...doneListeners]) {
    try {
      fn(cmd, args, value);
    } catch {
      // A listener's fault must not turn a call that succeeded into a failure.
    }
  }
}

/** A call of one native command: the bridge's own, or a test's stand-in for the native side. */
export type Invoke = <T>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  const answered = nativeCalls.began();
  let value: unknown;
  try {
    value = await b.invoke(cmd, args);
  } finally {
    answered();
  }
  tellDone(cmd, args, value);
  return value as T;
}

/** The value itself, or the address of a large reply's JSON text (fetch it once). */
export type RawReply = { value: unknown } | { url: string };

/**
 * A call whose large reply may be left for the caller to fetch. The listeners of onCommandDone
 * hear a value that came with the reply; one handed over as an address only the caller reads.
 */
export async function invokeRaw(cmd: string, args: Record<string, unknown> = {}): Promise<RawReply> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  if (typeof b.invokeRaw !== 'function') return { value: await invoke(cmd, args) };
  const answered = nativeCalls.began();
  let reply: RawReply;
  try {
    reply = await b.invokeRaw(cmd, args);
  } finally {
    answered();
  }
  if (reply && typeof reply === 'object' && 'url' in reply && typeof reply.url === 'string') return { url: reply.url };
  if (!reply || typeof reply !== 'object' || !('value' in reply))
    throw `the reply to ${cmd} had neither a value nor an address`;
  tellDone(cmd, args, reply.value);
  return { value: reply.value };
}

export async function listen(event: string, cb: (payload: unknown) => void): Promise<() => void> {
  const b = bridge();
  if (!b) throw NO_BRIDGE;
  const id = await b.listen(event, cb);
  return () => b.unlisten(id);
}

export function emit(event: string, payload?: unknown): void {
  bridge()?.emit(event, payload);
}
