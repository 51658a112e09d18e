// Calls from the page's workers: posted to the ipc scheme with the arguments' JSON as the body,
// answered by the same command table as the bridge's messages. Only the program's own page and
// its workers can post there.
import { errorText, type Invoke } from './bridge';

export const CALL_ADDRESS = 'ipc://localhost/call/';
/** Files saved as they are made: "<id>?begin", "?part=<k>", "?finish=<n>", "?cancel". */
export const SAVE_ADDRESS = 'ipc://localhost/save/';

/** What the native side answers a posted call, or a part of one (`received`). */
interface PostedReply {
  ok: boolean;
  value?: unknown;
  error?: unknown;
  received?: number;
}

/** Whether this page can post calls: the program's own page, not a browser's. */
export const canPostCalls = (): boolean =>
  typeof Worker !== 'undefined' && typeof location !== 'undefined' && location.protocol === 'tessellane:';

export async function postCall(url: string, body: Uint8Array<ArrayBuffer>): Promise<PostedReply> {
  const response = await fetch(url, { method: 'POST', body });
  if (!response.ok) throw `${response.status} ${response.statusText}`.trimEnd();
  return (await response.json()) as PostedReply;
}

const encoder = new TextEncoder();

/** One whole call: its value, or its refusal's text thrown. */
export const postedInvoke: Invoke = async <T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> => {
  const reply = await postCall(CALL_ADDRESS + cmd, encoder.encode(JSON.stringify(args)));
  if (!reply.ok) throw errorText(reply.error);
  return reply.value as T;
};
