// The frame loop of a running test. Every stimulus starts on a frame boundary; its onset is the
// time stamp of the first frame that draws it, and responses are taken from the event time
// stamps, which run on the same clock (performance.now()).
import { classifyTrial, countFrameDrops, type Outcome, type Response } from './classify';
import type { Trial } from '../api/types';
import type { Calibration } from './calibration';
import { StageDrawing } from './draw';
import type { TestType } from '../api/types';
import type { TrialPlan } from './sequence';
import { PauseCauses, requeue, type Interruption, type PauseAnswer } from './pause';

/** A trial as the engine stores it: the page's Trial record, with the outcome narrowed. */
export type TrialRecord = Omit<Trial, 'id' | 'outcome'> & { id: null; outcome: Outcome };

export interface RunResult {
  status: 'completed' | 'aborted';
  trials: TrialRecord[];
  /** Every pause of the run, in order; empty when nothing disturbed it. */
  interruptions: Interruption[];
  /** Why a pause ended the run, when one did. */
  stopReason?: string;
}

/**
 * How long a call to the native side, or a gap between frames, may last during a run before
 * the run pauses, in milliseconds: the window may have shown nothing new and passed no key on.
 */
export const STALL_LIMIT_MS = 300;

/** A call under way for longer than this many frames holds the stimulus back. */
const HOLD_FRAMES = 2;

/** What the examiner reads after the native side answered a call late during the run. */
export function stallReason(ms: number): string {
  return `The program did not answer for ${Math.round(ms)} ms during the run (the data file may be in use by another program), so the screen and the keys may have stopped meanwhile.`;
}

/** What the examiner reads after a trial's frames stopped for a while. */
export function frameGapReason(ms: number): string {
  return `The window drew no new frame for ${Math.round(ms)} ms during a trial, so what the patient saw and pressed then may have come late.`;
}

/** The calls to the native side, as the engine looks at them. */
export interface Calls {
  /** True while any call waits for its answer. */
  underWay(): boolean;
  /** How long the oldest call under way has waited; 0 when none is. */
  waiting(): number;
  /** The longest wait of any call under way at some time since `ts`; null when none was. */
  longestSince(ts: number): { began: number; ms: number } | null;
}

/** Something that disturbs the run: it pauses at once. */
export interface Disturbance {
  kind: string;
  reason: string;
  /** When it began, where that was before it was seen (performance.now() time). */
  since?: number;
}

export interface EngineOptions {
  canvas: HTMLCanvasElement;
  testType: TestType;
  plans: TrialPlan[];
  calibration: Calibration;
  refreshMs: number;
  minRtMs: number;
  sessionId: string;
  /** Keys that count as a response; Escape pauses to ask (with onPause), or else aborts. */
  responseKeys: string[];
  /** What the examiner reads after Escape, given the scored trials answered so far. */
  escapeReason?: (answered: number) => string;
  background?: string;
  /** The mark the eyes rest on in the peripheral and field tests. */
  fixation?: { size_deg: number; color: string };
  /** Called on each trial's first frame with its time stamp. */
  onTrialStart?: (plan: TrialPlan, ts: number) => void;
  /** Called once per shown stimulus with the onset time stamp. */
  onOnset?: (plan: TrialPlan, onsetTs: number) => void;
  /** Called after each stored trial with all stored so far. */
  onTrial?: (stored: TrialRecord[]) => void;
  /** Shown between the practice block and the stored trials; resolves when the user is ready. */
  betweenBlocks?: () => Promise<void>;
  /**
   * Looked at on every frame: a change of the stage that no event announced (a move to
   * another screen, a new pixel ratio) pauses the run like the events do.
   */
  watch?: () => Disturbance | null;
  /**
   * The run is paused; resolves with the examiner's choice. `remaining` are the trials still
   * to run, the one under way included; `causes` gains each cause that comes while the pause
   * lasts. Without it a pause stops the run.
   */
  onPause?: (
    d: Disturbance,
    remaining: TrialPlan[],
    causes: PauseCauses,
  ) => Promise<PauseAnswer & { stage?: Interruption['stage'] }>;
  /** Calls to the native side: no stimulus is shown and no response timed while one waits. */
  calls?: Calls;
  stallLimitMs?: number;
}

const INTERRUPTED = Symbol('interrupted');

type Phase = 'wait' | 'shown' | 'after';

interface TrialState {
  plan: TrialPlan;
  startTs: number | null;
  onsetTs: number | null;
  /** Catch trials: when the stimulus would have been shown. */
  windowTs: number | null;
  response: Response | null;
  phase: Phase;
  frames: number[];
  /** Position in `frames` of the frame that showed the stimulus (or opened the catch window). */
  onsetFrame: number | null;
}

export class TestEngine {
  private aborted = false;
  private running = false;
  private paused = false;
  /** Between the blocks the stage owns the keys. */
  private between = false;
  private answered = 0;
  private disturbance: { causes: PauseCauses; ts: number; at: string } | null = null;
  /** Calls answered before this time were looked at already. */
  private quietFrom = 0;
  private wake: (() => void) | null = null;
  /** Every pause so far; kept for a run that ends by a failure too. */
  readonly interruptions: Interruption[] = [];
  private stopReason: string | undefined;
  private pending: Response[] = [];
  private readonly drawing: StageDrawing;
  private readonly keyHandler = (e: KeyboardEvent) => this.onKey(e);
  private readonly pointerHandler = (e: PointerEvent) => this.onPointer(e);

  constructor(private readonly o: EngineOptions) {
    this.drawing = new StageDrawing(o);
  }

  abort(): void {
    this.aborted = true;
  }

  /**
   * Pauses the run at once: the trial under way ends unscored and goes back into the plan.
   * A cause that comes while the run is paused already joins that pause.
   */
  pause(d: Disturbance): void {
    if (!this.running || this.aborted) return;
    if (this.disturbance) {
      this.disturbance.causes.set(d.kind, d.reason);
      return;
    }
    const now = performance.now();
    const ts = Math.min(now, d.since ?? now);
    this.disturbance = {
      causes: new PauseCauses(d.kind, d.reason),
      ts,
      at: new Date(Date.now() - (now - ts)).toISOString(),
    };
    this.wake?.();
  }

  private get stallLimit(): number {
    return this.o.stallLimitMs ?? STALL_LIMIT_MS;
  }

  /** Pauses the run when a call was answered, or is still waiting, past the limit. */
  private stalled(): boolean {
    const longest = this.o.calls?.longestSince(this.quietFrom);
    if (!longest || longest.ms <= this.stallLimit) return false;
    this.pause({ kind: 'stall', reason: stallReason(longest.ms), since: longest.began });
    return true;
  }

  /**
   * Waits, frame by frame, until every call to the native side has its answer, so that the next
   * trial starts on a window that draws and passes keys on. False when the run was disturbed.
   */
  private async answered_(): Promise<boolean> {
    for (;;) {
      if (this.disturbance || this.aborted || this.stalled()) return false;
      if (!this.o.calls?.underWay()) return true;
      await this.frame();
    }
  }

  async run(): Promise<RunResult> {
    window.addEventListener('keydown', this.keyHandler, true);
    this.o.canvas.addEventListener('pointerdown', this.pointerHandler);
    const stored: TrialRecord[] = [];
    this.running = true;
    try {
      this.drawing.resize();
      this.quietFrom = performance.now();
      const total = this.o.plans.filter((p) => !p.practice).length;
      let practiceDone = false;
      const queue = [...this.o.plans];
      while (queue.length) {
        if (this.aborted) break;
        if (this.disturbance) {
          // Between trials: nothing is under way, so nothing goes back.
          await this.paused_(null, queue);
          continue;
        }
        if (!(await this.answered_())) continue;
        const plan = queue.shift() as TrialPlan;
        if (!plan.practice && !practiceDone) {
          practiceDone = true;
          if (this.o.plans.some((p) => p.practice) && this.o.betweenBlocks) {
            this.drawing.clear();
            this.between = true;
            try {
              await this.o.betweenBlocks();
            } finally {
              this.between = false;
            }
          }
        }
        const done = plan.practice ? plan.index : stored.length;
        const of = plan.practice ? this.o.plans.length - total : total;
        this.drawing.counter = plan.practice ? `Practice ${done + 1} / ${of}` : `${done + 1} / ${of}`;
        const record = await this.runTrial(plan);
        if (record === INTERRUPTED) {
          requeue(queue, plan);
          await this.paused_(plan, queue);
          continue;
        }
        if (record && !plan.practice) {
          stored.push(record);
          this.answered = stored.length;
          this.o.onTrial?.(stored);
        }
      }
      this.drawing.clear();
      return {
        status: this.aborted ? 'aborted' : 'completed',
        trials: stored,
        interruptions: [...this.interruptions],
        ...(this.stopReason ? { stopReason: this.stopReason } : {}),
      };
    } finally {
      this.running = false;
      window.removeEventListener('keydown', this.keyHandler, true);
      this.o.canvas.removeEventListener('pointerdown', this.pointerHandler);
    }
  }

  /** Waits for the examiner, keeps the pause with the session, and redraws the stage whole. */
  private async paused_(plan: TrialPlan | null, queue: TrialPlan[]): Promise<void> {
    const d = this.disturbance as NonNullable<typeof this.disturbance>;
    this.paused = true;
    this.pending = [];
    this.drawing.clear();
    let answer: PauseAnswer & { stage?: Interruption['stage'] };
    try {
      answer = this.o.onPause
        ? await this.o.onPause({ kind: d.causes.firstKind, reason: d.causes.text }, [...queue], d.causes)
        : { go: false };
    } catch (e) {
      answer = { go: false, why: e instanceof Error ? e.message : String(e) };
    }
    const reason = d.causes.text;
    this.interruptions.push({
      kind: d.causes.firstKind,
      reason,
      at: d.at,
      duration_ms: Math.round(performance.now() - d.ts),
      trial_index: plan ? plan.index : null,
      practice: plan ? plan.practice : false,
      outcome: answer.go ? 'went_on' : 'stopped',
      ...(!answer.go && answer.why ? { stop_reason: answer.why } : {}),
      ...(answer.stage ? { stage: answer.stage } : {}),
    });
    if (!answer.go) {
      this.aborted = true;
      this.stopReason = answer.why ?? `Stopped after a pause: ${reason}`;
    }
    this.disturbance = null;
    this.paused = false;
    this.pending = [];
    // A stall that lasted into the pause has been answered by it.
    this.quietFrom = performance.now();
    // The stage may be another size now: measure it and draw everything anew.
    if (answer.go) this.drawing.resize();
  }

  private onKey(e: KeyboardEvent): void {
    if (this.paused || this.between) return;
    if (e.key === 'Escape') {
      e.preventDefault();
      // Asked first: one key must not end a run that the examiner may want to go on with.
      if (this.o.onPause)
        this.pause({ kind: 'escape', reason: this.o.escapeReason?.(this.answered) ?? 'Escape was pressed.' });
      else this.aborted = true;
      return;
    }
    if (e.repeat) return;
    const typed = e.key === 'Spacebar' ? ' ' : e.key;
    // Caps Lock or Shift must not turn "f" into a key that does not count.
    const key = this.o.responseKeys.find(
      (k) => k === typed || (k.length === 1 && k.toLowerCase() === typed.toLowerCase()),
    );
    if (key === undefined) return;
    e.preventDefault();
    this.pending.push({ ts_ms: e.timeStamp, key });
  }

  private onPointer(e: PointerEvent): void {
    if (this.paused) return;
    // A click names no choice, so only the simple tests take it as a response.
    if (e.button !== 0 || this.o.testType === 'choice_rt') return;
    this.pending.push({ ts_ms: e.timeStamp, key: 'pointer' });
  }

  /** The next frame, or at once when the run is disturbed: a hidden page draws no frames. */
  private frame(): Promise<number> {
    return new Promise((resolve) => {
      const id = requestAnimationFrame((t) => {
        this.wake = null;
        resolve(t);
      });
      this.wake = () => {
        cancelAnimationFrame(id);
        this.wake = null;
        resolve(performance.now());
      };
    });
  }

  /** One trial, frame by frame; null when the run was aborted before it ended. */
  private async runTrial(plan: TrialPlan): Promise<TrialRecord | null | typeof INTERRUPTED> {
    const st: TrialState = {
      plan,
      startTs: null,
      onsetTs: null,
      windowTs: null,
      response: null,
      phase: 'wait',
      frames: [],
      onsetFrame: null,
    };
    this.pending = [];
    const half = this.o.refreshMs / 2;
    const showFor = plan.stimulus?.duration_ms;
    for (;;) {
      const now = await this.frame();
      const busy = this.lookAtFrame(st, now);
      if (this.disturbance) {
        this.drawing.eraseStimulus();
        return INTERRUPTED;
      }
      st.frames.push(now);
      if (st.startTs === null) {
        st.startTs = now;
        this.drawing.drawFixation();
        this.drawing.drawCounter();
        this.o.onTrialStart?.(plan, now);
      }
      // Responses that arrived since the last frame, in order; the first one counts.
      for (const r of this.pending.splice(0)) if (!st.response) st.response = r;
      if (this.aborted) return this.record(st, 'aborted');

      const dueTs = st.startTs + plan.foreperiod_ms;
      if (st.phase === 'wait') {
        if (st.response) return this.finish(st); // a press before anything was shown
        // This frame is the first whose display lies within half a frame of the due time.
        if (now + half >= dueTs && !busy) this.onset(st, now);
        continue;
      }
      const from = (st.onsetTs ?? st.windowTs) as number;
      if (st.response) return this.finish(st);
      if (showFor !== undefined && st.phase === 'shown' && now + half >= from + showFor) {
        this.drawing.eraseStimulus();
        st.phase = 'after';
      }
      if (now - from > plan.response_window_ms) return this.finish(st);
    }
  }

  /** Shows the stimulus on this frame, or for a catch trial opens its response window. */
  private onset(st: TrialState, now: number): void {
    if (st.plan.stimulus) {
      this.drawing.drawStimulus(st.plan.stimulus);
      st.onsetTs = now;
      this.o.onOnset?.(st.plan, now);
    } else {
      st.windowTs = now;
    }
    st.phase = 'shown';
    st.onsetFrame = st.frames.length - 1;
  }

  /**
   * Pauses the run for what a trial's frame shows: a stage change, a call answered late, a gap
   * between frames, or a call that holds up a stimulus on screen. True while a call under way
   * holds the next stimulus back.
   */
  private lookAtFrame(st: TrialState, now: number): boolean {
    if (!this.disturbance) {
      const d = this.o.watch?.();
      if (d) this.pause(d);
    }
    // The native side was busy past the limit, or the frames stopped: the window may have shown
    // nothing and passed no key on meanwhile, so this trial cannot be scored as planned.
    const gap = st.frames.length ? now - st.frames[st.frames.length - 1] : 0;
    if (!this.disturbance && !this.stalled() && gap > this.stallLimit) {
      this.pause({ kind: 'stall', reason: frameGapReason(gap), since: st.frames[st.frames.length - 1] });
    }
    // Shown only once every call has its answer, and no response is timed while one waits.
    const busy = (this.o.calls?.waiting() ?? 0) > HOLD_FRAMES * this.o.refreshMs;
    if (busy && st.phase !== 'wait' && !this.disturbance)
      this.pause({ kind: 'stall', reason: stallReason(this.o.calls?.waiting() ?? 0) });
    return busy;
  }

  private finish(st: TrialState): TrialRecord {
    const events = {
      // For catch trials the window start stands in for the onset.
      onset_ts_ms: st.onsetTs ?? (st.plan.is_catch ? st.windowTs : null),
      response: st.response,
    };
    const c = classifyTrial(this.o.testType, st.plan, events, { min_rt_ms: this.o.minRtMs });
    this.drawing.eraseStimulus();
    return this.build(st, c.outcome, c.rt_ms);
  }

  private record(st: TrialState, outcome: Outcome): TrialRecord {
    return this.build(st, outcome, null);
  }

  private build(st: TrialState, outcome: Outcome, rt: number | null): TrialRecord {
    const extra: Record<string, unknown> = { foreperiod_ms: st.plan.foreperiod_ms };
    if (st.plan.expected_key) extra.expected_key = st.plan.expected_key;
    // A catch trial has no onset; its reaction time counts from this frame.
    if (st.windowTs !== null) extra.window_ts_ms = st.windowTs;
    if (st.response && outcome === 'anticipation') extra.response_ts_ms = st.response.ts_ms;
    // How well the screen kept time for this trial: how late the onset came against its due
    // time, whether the frame before it was dropped, and the drops while a response was awaited.
    if (st.onsetFrame !== null && st.startTs !== null) {
      const k = st.onsetFrame;
      const at = st.frames[k];
      extra.onset_delay_ms = Math.round((at - (st.startTs + st.plan.foreperiod_ms)) * 100) / 100;
      extra.onset_frame_dropped = k > 0 && at - st.frames[k - 1] > 1.5 * this.o.refreshMs;
      extra.window_frame_drops = countFrameDrops(st.frames.slice(k), this.o.refreshMs);
    }
    return {
      id: null,
      session_id: this.o.sessionId,
      trial_index: st.plan.index,
      is_catch: st.plan.is_catch,
      stim_json: JSON.stringify(st.plan.stimulus),
      onset_ts_ms: st.onsetTs,
      response_key: st.response?.key ?? null,
      rt_ms: rt,
      outcome,
      frame_drops: countFrameDrops(st.frames, this.o.refreshMs),
      extra_json: JSON.stringify(extra),
    };
  }
}

/** Median frame interval and its spread over a number of frames. */
export async function measureRefresh(frames = 90): Promise<{ interval_ms: number; jitter_ms: number }> {
  const ts: number[] = [];
  await new Promise<void>((resolve) => {
    const step = (t: number) => {
      ts.push(t);
      if (ts.length > frames) resolve();
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
  const d = ts
    .slice(1)
    .map((t, i) => t - ts[i])
    .sort((a, b) => a - b);
  const interval = d[d.length >> 1] || 16.67;
  const mean = d.reduce((a, b) => a + b, 0) / d.length;
  const jitter = Math.sqrt(d.reduce((a, v) => a + (v - mean) ** 2, 0) / Math.max(1, d.length - 1));
  return { interval_ms: interval, jitter_ms: jitter };
}
