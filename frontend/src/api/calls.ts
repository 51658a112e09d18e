// Calls to the native side under way. While one waits, the window may draw no new frame and
// pass no key on (the native side answers on the thread that does both), so a running test
// must not show a stimulus or time a response meanwhile.

interface Ended {
  began: number;
  ended: number;
}

/** How long the watch remembers an answered call, in milliseconds. */
const KEPT_MS = 60000;

export class CallWatch {
  private readonly open = new Map<number, number>();
  private ended: Ended[] = [];
  private seq = 0;

  constructor(private readonly now: () => number = () => performance.now()) {}

  /** Marks a call as sent; the function returned marks it answered. */
  began(): () => void {
    const id = ++this.seq;
    this.open.set(id, this.now());
    return () => {
      const began = this.open.get(id);
      if (began === undefined) return;
      this.open.delete(id);
      const ended = this.now();
      this.ended = this.ended.filter((e) => e.ended >= ended - KEPT_MS);
      this.ended.push({ began, ended });
    };
  }

  /** True while any call waits for its answer. */
  underWay(): boolean {
    return this.open.size > 0;
  }

  /** How long the oldest call still under way has waited; 0 when none is. */
  waiting(): number {
    let oldest = Infinity;
    for (const began of this.open.values()) oldest = Math.min(oldest, began);
    return oldest === Infinity ? 0 : this.now() - oldest;
  }

  /** The longest wait of any call under way at some time since `ts`, those still waiting included; null when none was. */
  longestSince(ts: number): { began: number; ms: number } | null {
    const now = this.now();
    let longest: { began: number; ms: number } | null = null;
    const consider = (began: number, ended: number) => {
      if (!longest || ended - began > longest.ms) longest = { began, ms: ended - began };
    };
    for (const began of this.open.values()) consider(began, now);
    for (const e of this.ended) if (e.ended >= ts) consider(e.began, e.ended);
    return longest;
  }
}

/** Every call the page makes through the bridge. */
export const nativeCalls = new CallWatch();
