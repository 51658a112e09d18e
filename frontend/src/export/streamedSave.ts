// A file written as it is made: the page begins it at the chosen path, a worker sends its bytes
// in parts as they are built (the native side appends each to a temporary file beside the
// target), and the finish puts it under its name. A cancel, a refusal or a page that goes
// leaves nothing.
import { errorText } from '../api/bridge';
import { postCall, SAVE_ADDRESS } from '../api/posted';
import type { TextSink } from './csv';

/** Names one save; only the page that began it can go on with it. */
export function saveId(): string {
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, '0')).join('');
}

const encoder = new TextEncoder();

async function step(id: string, query: string, body: Uint8Array<ArrayBuffer> = new Uint8Array(0)): Promise<unknown> {
  const reply = await postCall(`${SAVE_ADDRESS}${id}?${query}`, body);
  if (!reply.ok) throw errorText(reply.error);
  return reply.received ?? reply.value;
}

/** Makes the temporary file for `path`, or throws the native side's refusal. */
export async function beginSave(id: string, path: string): Promise<void> {
  await step(id, 'begin', encoder.encode(JSON.stringify({ path })));
}

/** Drops the save and its temporary file; a save already gone is no error. */
export async function cancelSave(id: string): Promise<void> {
  await step(id, 'cancel').catch(() => undefined);
}

/** Puts the file of `parts` parts under its name; once asked, it is written whatever the page does. */
export async function finishSave(id: string, parts: number): Promise<void> {
  await step(id, `finish=${parts}`);
}

/** A part's size: a few milliseconds of the page's thread each, and few enough parts. */
const SAVE_PART_BYTES = 4 << 20;

/**
 * The sink a worker builds the file into: the text is encoded in pieces and sent a part at a
 * time, one part in flight while the next is made, so that only a part or two is ever held.
 */
export class StreamedSave implements TextSink {
  private pending = '';
  private pieces: Uint8Array[] = [];
  private queued = 0;
  private sent = 0;
  private inFlight: Promise<void> | null = null;
  private failure: unknown = null;

  constructor(
    private readonly id: string,
    private readonly partBytes = SAVE_PART_BYTES,
    private readonly sending: (part: number) => void = () => undefined,
  ) {}

  write(text: string): void {
    this.pending += text;
    if (this.pending.length >= 1 << 20) this.encode();
  }

  ready(): Promise<void> | undefined {
    if (this.failure !== null) return Promise.reject(this.failure);
    if (this.queued < this.partBytes) return undefined;
    // One part may go while the next is made; a second waits for it.
    if (this.inFlight) return this.inFlight.then(() => this.ready());
    this.inFlight = this.post(this.take(this.partBytes)).finally(() => {
      this.inFlight = null;
    });
    this.inFlight.catch(() => undefined);
    return undefined;
  }

  /** Sends what is left; the number of parts sent, for the finish. */
  async end(): Promise<number> {
    this.encode();
    await this.inFlight;
    if (this.failure !== null) throw this.failure;
    while (this.queued > 0) await this.post(this.take(this.partBytes));
    return this.sent;
  }

  private encode(): void {
    if (!this.pending) return;
    const b = encoder.encode(this.pending);
    this.pending = '';
    this.pieces.push(b);
    this.queued += b.length;
  }

  /** The next `size` bytes queued (fewer at the end) as one part. */
  private take(size: number): Uint8Array<ArrayBuffer> {
    const out = new Uint8Array(Math.min(size, this.queued));
    let at = 0;
    while (at < out.length) {
      const piece = this.pieces[0];
      const n = Math.min(piece.length, out.length - at);
      out.set(piece.subarray(0, n), at);
      at += n;
      if (n === piece.length) this.pieces.shift();
      else this.pieces[0] = piece.subarray(n);
    }
    this.queued -= out.length;
    return out;
  }

  private async post(part: Uint8Array<ArrayBuffer>): Promise<void> {
    const k = ++this.sent;
    this.sending(k);
    try {
      const received = await step(this.id, `part=${k}`, part);
      if (received !== k) throw `part ${k} was not taken`;
    } catch (err) {
      this.failure ??= errorText(err);
      throw this.failure;
    }
  }
}
