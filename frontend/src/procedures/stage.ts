// The test layer: full screen, instructions, practice, the stored trials, then completion.
// Plain DOM so that any view can start it.
import type { Calibration } from './calibration';
import { TestEngine, measureRefresh, type RunResult, type TrialRecord } from './engine';
import { needsEye, type Eye } from './eye';
import { checkFit, misfitMessage, plannedSpots, type Stage } from './fit';
import type { TestType } from '../api/types';
import { resolveParams } from '../protocols/check';
import type { ChoiceParams, Params, PeripheralParams } from '../protocols/schema';
import { summarize, type Summary } from './scoring';
import { generateSequence, type TrialPlan } from './sequence';
import { drawSeed } from './rng';
import { TrialJournal, type PauseUnderWay } from './journal';
import { PROJECTION } from './projection';
import {
  askToGoOn,
  goOnKey,
  openPause,
  type Interruption,
  type PauseAnswer,
  type PauseBox,
  type PauseCauses,
} from './pause';
import { timingQuality } from './timing';
import { errorText, type Invoke } from '../api/bridge';
import { commandsOver } from '../api/commands';
import { windowOver } from '../api/plugins';
import type { Session } from '../api/types';
import { explain } from '../messages';
import { nativeCalls } from '../api/calls';

export interface StartRequest {
  patientId: string;
  protocol: { id: string; name: string; test_type: string; params_json: string };
  label: string;
  readiness: Record<string, unknown>;
  calibration: Calibration;
  /** Run the protocol's practice trials first (default true). */
  practice?: boolean;
  /** Ask the window for full screen (default true). */
  fullscreen?: boolean;
  /** The eye tested; required by the peripheral and visual-field tests. */
  eye?: Eye;
}

/** The run cannot start as planned (a location off the stage, no eye chosen); nothing was stored. */
export class CannotStart extends Error {}

/** The examiner stopped before the first scored trial, and the empty session could not be discarded. */
export class EmptyNotDiscarded extends Error {
  constructor(readonly cause: unknown) {
    super(errorText(cause));
  }
}

/** The examiner stopped before the first scored trial. */
class StoppedEmpty extends Error {}

/** The journal's trouble in the examiner's words; null while a write is only under way. */
export function journalTrouble(failure: unknown): string {
  if (failure === null) return 'The data file has not answered yet.';
  // Said without the advice to try again: the run is what waits.
  return explain(errorText(failure)).reason.replace(/ Try again in a moment\.$/, '');
}

/** What the examiner reads when the journal has fallen behind the answered trials. */
export function journalReason(behind: number, failure: unknown): string {
  return (
    `The answered trials are not being kept: ${journalTrouble(failure)} ${behind} answered trials are not in the data file, so a crash or a ` +
    'power cut now would lose them. Going on, the run keeps them in this window only, until the data file takes them again.'
  );
}

export const JOURNAL_CAUGHT_UP =
  'The data file takes the answered trials again: every one of them is kept now. Go on, or stop the test.';

/** What the examiner reads after Escape during the run. */
export function escapeReason(answered: number): string {
  return answered === 0
    ? 'Escape was pressed. No scored trial was answered yet: stopping discards the session.'
    : `Escape was pressed. Stop the test and keep the ${answered} answered ${answered === 1 ? 'trial' : 'trials'} as an aborted session, or go on.`;
}

/**
 * The run ended but complete_session was refused: the trials are still here, and `retry`
 * sends them again, so a passing failure loses nothing.
 */
export class CompletionFailed extends Error {
  constructor(
    readonly cause: unknown,
    readonly sessionId: string,
    readonly outcome: Omit<SessionOutcome, 'session'>,
    readonly retry: () => Promise<SessionOutcome>,
  ) {
    super(typeof cause === 'string' ? cause : cause instanceof Error ? cause.message : String(cause));
  }
}

export interface SessionOutcome {
  session: Session;
  summary: Summary;
  trials: TrialRecord[];
}

function responseKeys(type: TestType, params: Params): string[] {
  if (type === 'choice_rt') return (params as ChoiceParams).stimuli.map((s) => s.key);
  return (params as { response_keys: string[] }).response_keys;
}

function instructionsFor(type: TestType, params: Params, eye?: Eye): string {
  const keyName = (k: string) => (k === ' ' ? 'the space bar' : `“${k.toUpperCase()}”`);
  switch (type) {
    case 'central_rt':
      return `Look at the cross in the middle. Press ${responseKeys(type, params).map(keyName).join(' or ')} as soon as the light appears. Do not press when nothing appears.`;
    case 'peripheral_rt':
      return `Keep your eyes on the red dot in the middle. Press ${responseKeys(type, params).map(keyName).join(' or ')} as soon as you see a light anywhere.`;
    case 'choice_rt':
      return `Press the key that belongs to each shape: ${(params as ChoiceParams).stimuli
        .map((s) => `${s.kind} → ${keyName(s.key)}`)
        .join(', ')}. Be fast and accurate.`;
    case 'visual_field':
      return `${eye === 'both' ? 'Keep both eyes on the red dot.' : `Cover your ${eye === 'left' ? 'right' : 'left'} eye and keep the other on the red dot.`} Press ${responseKeys(type, params).map(keyName).join(' or ')} whenever you see a flash of light.`;
  }
}

function el<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, text?: string): HTMLElementTagNameMap[K] {
  const e = document.createElement(tag);
  e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

/** Waits for the space bar or a click on the layer. Escape rejects. */
function waitForGo(layer: HTMLElement): Promise<void> {
  return new Promise((resolve, reject) => {
    const done = (ok: boolean) => {
      window.removeEventListener('keydown', onKey, true);
      layer.removeEventListener('click', onClick);
      ok ? resolve() : reject(new Error('aborted'));
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === ' ' || e.key === 'Enter') {
        e.preventDefault();
        done(true);
      } else if (e.key === 'Escape') done(false);
    };
    const onClick = () => done(true);
    window.addEventListener('keydown', onKey, true);
    layer.addEventListener('click', onClick);
  });
}

export async function environmentNow(): Promise<Record<string, unknown>> {
  const refresh = await measureRefresh();
  return {
    screen: { width: screen.width, height: screen.height },
    window: { width: innerWidth, height: innerHeight },
    device_pixel_ratio: devicePixelRatio,
    refresh_interval_ms: refresh.interval_ms,
    refresh_jitter_ms: refresh.jitter_ms,
    user_agent: navigator.userAgent,
  };
}

export function summarizeRun(type: TestType, trials: TrialRecord[], eye?: Eye): Summary {
  return summarize(
    type,
    trials.map((t) => ({
      trial_index: t.trial_index,
      is_catch: t.is_catch,
      outcome: t.outcome,
      rt_ms: t.rt_ms,
      stim: JSON.parse(t.stim_json),
    })),
    eye,
  );
}

/**
 * Waits until the window has really gone full screen, which the window manager may take a
 * moment for or refuse; gives up after `timeoutMs` and then runs in the window as it is.
 */
async function waitForFullscreen(timeoutMs = 2000): Promise<boolean> {
  const deadline = performance.now() + timeoutMs;
  const full = () => innerWidth >= screen.width && innerHeight >= screen.height;
  while (!full() && performance.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  return full();
}

type MeasuredStage = Stage & { device_pixel_ratio: number };

const isFullscreen = () => innerWidth >= screen.width && innerHeight >= screen.height;

/** The stage as it is now: what a location is drawn on. */
function measureStage(canvas: HTMLCanvasElement): MeasuredStage {
  return {
    width_px: canvas.clientWidth || innerWidth,
    height_px: canvas.clientHeight || innerHeight,
    fullscreen: isFullscreen(),
    device_pixel_ratio: devicePixelRatio || 1,
  };
}

const sameStage = (a: MeasuredStage, b: MeasuredStage) =>
  a.width_px === b.width_px && a.height_px === b.height_px && a.device_pixel_ratio === b.device_pixel_ratio;

/** How long the stage must keep one size before a location is checked against it, in milliseconds. */
export const SETTLE_MS = 300;
const SETTLE_POLL_MS = 50;

/**
 * Follows the stage while a run is paused and tells of each size it keeps for SETTLE_MS: a
 * window that passes through sizes on its way (a size it was asked for, then its least size)
 * is checked once, at the size it stays at.
 */
export function watchSettle<T>(
  measure: () => T,
  same: (a: T, b: T) => boolean,
  settled: T,
  onSettled: (s: T) => void,
  now: () => number = () => performance.now(),
): { readonly settled: boolean; stop(): void } {
  let last = measure();
  let since = now();
  let done = same(last, settled);
  const tick = () => {
    const m = measure();
    if (!same(m, last)) {
      last = m;
      since = now();
      done = false;
    } else if (!done && now() - since >= SETTLE_MS) {
      done = true;
      onSettled(m);
    }
  };
  const timer = setInterval(tick, SETTLE_POLL_MS);
  return {
    get settled() {
      return done;
    },
    stop: () => clearInterval(timer),
  };
}

/** What keeps the examiner from going on now, in their words; null when nothing does. */
export function goOnBlocked(o: {
  hidden: boolean;
  focused: boolean;
  waitingMs: number;
  settled: boolean;
}): string | null {
  if (o.hidden) return 'The test is hidden: bring its window back into view, then go on.';
  if (!o.focused)
    return 'This window does not have the keyboard focus, so the patient’s keys would not reach it: close the other window or give this one the focus, then go on.';
  if (o.waitingMs > BLOCKING_CALL_MS) return 'The program has not answered yet: the run can go on once it has.';
  if (!o.settled) return 'The window is still changing its size: the run can go on once it keeps one.';
  return null;
}

/** A call under way this long keeps the examiner from going on; a shorter one the run waits out. */
const BLOCKING_CALL_MS = 50;

/** What the examiner reads when the stage changed under a run; null when it did not. */
export function stageChange(before: MeasuredStage, now: MeasuredStage): string | null {
  if (sameStage(before, now)) return null;
  const size = `${now.width_px} × ${now.height_px} px`;
  if (before.fullscreen && !now.fullscreen) return `The window left full screen during the run (now ${size}).`;
  if (!before.fullscreen && now.fullscreen) return `The window went full screen during the run (now ${size}).`;
  if (before.width_px === now.width_px && before.height_px === now.height_px)
    return 'The window moved to a screen of another pixel density during the run.';
  return `The window changed size during the run, from ${before.width_px} × ${before.height_px} px to ${size}.`;
}

const startedHere = new Set<string>();

/** Sessions this page created: in progress while it runs them, never left over from before. */
export function sessionsStartedHere(): ReadonlySet<string> {
  return startedHere;
}

/**
 * Waits for the space bar or a click on the layer; Escape asks whether to stop, which before the
 * first scored trial discards the session.
 */
async function waitToBegin(layer: HTMLElement, goKey: string): Promise<void> {
  for (;;) {
    try {
      await waitForGo(layer);
      return;
    } catch {
      const choice = await askToGoOn(layer, {
        reason: escapeReason(0),
        goOnKey: goKey,
        hint: 'Nothing was scored yet.',
        stopLabel: 'Stop and discard the session',
      });
      if (choice === 'stop') throw new StoppedEmpty();
    }
  }
}

/** The elements of the test layer. */
interface Layer {
  layer: HTMLDivElement;
  canvas: HTMLCanvasElement;
  instructions: HTMLDivElement;
  progress: HTMLDivElement;
}

function openLayer(): Layer {
  const layer = el('div', 'test-layer');
  const canvas = el('canvas', 'test-canvas');
  const instructions = el('div', 'test-instructions');
  const progress = el('div', 'test-progress');
  layer.append(canvas, instructions, progress);
  document.body.append(layer);
  // The views stop scrolling under the layer: the web view draws overlay scrollbars above every
  // other layer, which left a thin line at the stage's right edge.
  document.documentElement.classList.add('test-running');
  layer.tabIndex = -1;
  layer.focus();
  return { layer, canvas, instructions, progress };
}

function closeLayer(l: Layer): void {
  l.layer.remove();
  document.documentElement.classList.remove('test-running');
  // A full-screen canvas holds megabytes outside the script heap, which the collector does
  // not see and so may keep for many runs: give them back now.
  l.canvas.width = 0;
  l.canvas.height = 0;
}

type Native = ReturnType<typeof commandsOver>;

/** What the run reads once it is under way: the request, the layer and the stored session. */
interface Prepared {
  req: StartRequest;
  type: TestType;
  params: Params;
  layer: Layer;
  session: Session;
  plans: TrialPlan[];
  stage: Stage;
  refreshMs: number;
}

/**
 * Measures the stage and the screen, draws the sequence, checks it fits, and creates the
 * session; nothing is stored when any of it fails.
 */
async function prepare(
  native: Native,
  journal: TrialJournal,
  run: Pick<Prepared, 'req' | 'type' | 'params' | 'layer'>,
  fullscreen: boolean,
): Promise<Prepared> {
  const { req, type, params, layer } = run;
  const full = fullscreen && (await waitForFullscreen());
  const stage: Stage = {
    width_px: layer.canvas.clientWidth || innerWidth,
    height_px: layer.canvas.clientHeight || innerHeight,
    fullscreen: full,
  };
  const environment = await environmentNow();
  const seed = drawSeed();
  // The sequence is drawn whole, so leaving out the practice keeps the stored trials the seed's.
  const plans: TrialPlan[] = generateSequence(type, params, seed, req.eye ?? 'right').filter(
    (p) => req.practice !== false || !p.practice,
  );
  const fit = checkFit(plannedSpots(plans), stage, req.calibration);
  if (fit.misfits.length) throw new CannotStart(misfitMessage(fit, stage, req.calibration));
  // Read before the session exists, so that a data file that cannot be read leaves none behind.
  await journal.load();
  const session = await native.createSession({
    patient_id: req.patientId,
    protocol_id: req.protocol.id,
    protocol_snapshot_json: JSON.stringify({ ...req.protocol, params }),
    test_type: type,
    session_label: req.label,
    rng_seed: seed,
    calibration_json: JSON.stringify({ ...req.calibration, projection: PROJECTION }),
    environment_json: JSON.stringify({ ...environment, ...(req.eye ? { eye: req.eye } : {}), stage, field: fit.field }),
    readiness_json: JSON.stringify(req.readiness),
  });
  startedHere.add(session.id);
  return { ...run, session, plans, stage, refreshMs: environment.refresh_interval_ms as number };
}

/** The stage as a pause follows it: the size last settled at, and a misfit found there. */
interface FollowedStage {
  readonly checked: MeasuredStage;
  readonly settle: { readonly settled: boolean; stop(): void };
  readonly misfits: Promise<string>;
}

/**
 * Follows the stage while the run is paused: each size it keeps is checked against every
 * remaining location, and a change joins the pause's causes.
 */
function followStage(
  canvas: HTMLCanvasElement,
  inUse: MeasuredStage,
  remaining: TrialPlan[],
  causes: PauseCauses,
  calibration: Calibration,
): FollowedStage {
  let checked = measureStage(canvas);
  let misfit: ((why: string) => void) | null = null;
  const misfits = new Promise<string>((resolve) => {
    misfit = resolve;
  });
  const onSettled = (now: MeasuredStage) => {
    checked = now;
    const why =
      stageChange(inUse, now) ??
      (causes.has('stage')
        ? `The window changed size for a moment during the run and is back at ${now.width_px} × ${now.height_px} px.`
        : null);
    if (why) causes.set('stage', why);
    const fit = checkFit(plannedSpots(remaining), now, calibration);
    if (fit.misfits.length) misfit?.(misfitMessage(fit, now, calibration));
  };
  // Measured again whatever the cause: the window may have changed while it was away.
  const settle = watchSettle(() => measureStage(canvas), sameStage, inUse, onSettled);
  if (settle.settled) onSettled(checked);
  return {
    get checked() {
      return checked;
    },
    settle,
    misfits,
  };
}

type PauseResult = PauseAnswer & { stage: MeasuredStage };

/** The trials, the pauses and the examiner's answers of one run while it is under way. */
class LiveRun {
  sofar: TrialRecord[] = [];
  engine: TestEngine | null = null;
  /** Stopped by the examiner before anything was scored: the session goes. */
  discardEmpty = false;
  readonly keys: string[];
  readonly goKey: string;
  // The examiner chose to go on while the journal was behind; asked again once it caught up.
  private unprotected = false;
  // While the run waits for the examiner because of the journal, what it says follows the journal.
  private journalPause = false;
  // Shows the pause's causes, with another text for the first where one is given.
  private showPauseReason: ((first?: string) => void) | null = null;
  private journalledPauses = 0;
  // The stage every location was checked against; a change of it, even one while the
  // instructions were up, pauses the run on its first frame and checks them again.
  private inUse: MeasuredStage;
  // While paused, the pause follows the stage itself and tells once it has settled.
  private pausing = false;

  constructor(
    private readonly p: Prepared,
    private readonly journal: TrialJournal,
  ) {
    this.inUse = { ...p.stage, device_pixel_ratio: devicePixelRatio || 1 };
    this.keys = responseKeys(p.type, p.params);
    this.goKey = goOnKey(this.keys);
  }

  readonly checkJournal = () => {
    const behind = this.journal.behind(this.p.session.id);
    if (this.journalPause)
      this.showPauseReason?.(behind === 0 ? JOURNAL_CAUGHT_UP : journalReason(behind, this.journal.lastFailure));
    if (behind === 0) this.unprotected = false;
    else if (behind >= 2 && !this.unprotected)
      this.engine?.pause({ kind: 'journal', reason: journalReason(behind, this.journal.lastFailure) });
  };

  // The pauses and the timing go with the trials, so that a run cut off is stored as it went.
  keepRun(paused: PauseUnderWay | null = null): void {
    const interruptions = this.engine ? [...this.engine.interruptions] : [];
    this.journalledPauses = interruptions.length;
    void this.journal.keep(this.p.session.id, this.p.type, this.sofar, {
      interruptions,
      paused,
      timing: timingQuality(this.sofar, this.p.refreshMs),
    });
  }

  readonly onBlur = (e: Event) => {
    if (e.target === window)
      this.engine?.pause({ kind: 'focus', reason: 'Another window took the focus during the run.' });
  };

  readonly onVisibility = () => {
    if (document.visibilityState === 'hidden')
      this.engine?.pause({ kind: 'hidden', reason: 'The test was hidden during the run.' });
  };

  readonly onResize = () => {
    if (this.pausing) return;
    const why = this.stageChanged();
    if (why) this.engine?.pause({ kind: 'stage', reason: why });
  };

  stageChanged(): string | null {
    return stageChange(this.inUse, measureStage(this.p.layer.canvas));
  }

  newEngine(): TestEngine {
    const { req, type, params, plans, layer, session } = this.p;
    const practiceCount = plans.filter((p) => p.practice).length;
    return new TestEngine({
      canvas: layer.canvas,
      testType: type,
      plans,
      calibration: req.calibration,
      refreshMs: this.p.refreshMs,
      minRtMs: (params as { min_rt_ms: number }).min_rt_ms,
      sessionId: session.id,
      responseKeys: this.keys,
      escapeReason,
      fixation: type === 'peripheral_rt' ? (params as PeripheralParams).fixation : undefined,
      onTrialStart: (plan, ts) => {
        // A pause that ended since the last write is kept before the next trial runs.
        if (this.engine && this.engine.interruptions.length !== this.journalledPauses) this.keepRun();
        window.dispatchEvent(
          new CustomEvent('tessellane:trial', { detail: { index: plan.index, practice: plan.practice, ts } }),
        );
      },
      onTrial: (stored) => {
        this.sofar = stored;
        this.keepRun();
        this.checkJournal();
      },
      onOnset: (plan, ts) =>
        window.dispatchEvent(
          new CustomEvent('tessellane:onset', { detail: { index: plan.index, practice: plan.practice, ts } }),
        ),
      betweenBlocks: async () => {
        // The counter is drawn on the canvas during the trials; the page may change only now.
        layer.instructions.textContent = 'Practice done. Press the space bar to start the test.';
        layer.progress.textContent = `Practice ${practiceCount} / ${practiceCount}`;
        await waitToBegin(layer.layer, this.goKey);
        layer.instructions.textContent = '';
        layer.progress.textContent = '';
      },
      watch: () => {
        const why = this.stageChanged();
        return why ? { kind: 'stage', reason: why } : null;
      },
      calls: nativeCalls,
      onPause: async (d, remaining, causes) => {
        this.keepRun({ kind: d.kind, reason: d.reason, at: new Date().toISOString() });
        this.pausing = true;
        try {
          return await this.pauseRun(d.kind, remaining, causes);
        } finally {
          this.pausing = false;
        }
      },
    });
  }

  /**
   * Waits for the examiner while the run is paused, following the stage all the while. Going on
   * waits for the focus, the page in view, the native side's answer and a settled stage.
   */
  private async pauseRun(kind: string, remaining: TrialPlan[], causes: PauseCauses): Promise<PauseResult> {
    const answered = this.sofar.length;
    const escaped = kind === 'escape';
    const followed = followStage(this.p.layer.canvas, this.inUse, remaining, causes, this.p.req.calibration);
    this.journalPause = kind === 'journal';
    const box = this.openPauseBox(causes, escaped ? answered : null, followed.settle);
    this.showPauseReason = (first) => box.setReason(first === undefined ? causes.text : causes.textWithFirst(first));
    const stopWatchingCauses = causes.subscribe(() =>
      this.journalPause ? this.checkJournal() : this.showPauseReason?.(),
    );
    if (this.journalPause) this.checkJournal();
    try {
      const outcome = await Promise.race([box.choice, followed.misfits]);
      if (outcome === 'go') return this.goOn(kind, followed.checked);
      if (outcome === 'stop') return this.stopped(escaped && !causes.joined, answered, causes, followed.checked);
      box.dismiss();
      const why = `${causes.text} ${outcome}`;
      await askToGoOn(this.p.layer.layer, { reason: why, goOnKey: this.goKey, stopOnly: true });
      return { go: false, why, stage: followed.checked };
    } finally {
      followed.settle.stop();
      stopWatchingCauses();
      this.journalPause = false;
      this.showPauseReason = null;
    }
  }

  /** The pause's box; `escapedAfter` is the trials answered when Escape paused it, else null. */
  private openPauseBox(
    causes: PauseCauses,
    escapedAfter: number | null,
    settle: { readonly settled: boolean },
  ): PauseBox {
    const n = escapedAfter;
    return openPause(this.p.layer.layer, {
      reason: causes.text,
      goOnKey: this.goKey,
      ...(n !== null
        ? { stopLabel: n ? `Stop and keep ${n} ${n === 1 ? 'trial' : 'trials'}` : 'Stop and discard the session' }
        : {}),
      blocked: () =>
        goOnBlocked({
          hidden: document.visibilityState === 'hidden',
          focused: document.hasFocus(),
          waitingMs: nativeCalls.waiting(),
          settled: settle.settled,
        }),
    });
  }

  private stopped(byEscape: boolean, answered: number, causes: PauseCauses, stage: MeasuredStage): PauseResult {
    if (byEscape && answered === 0) this.discardEmpty = true;
    return {
      go: false,
      why: byEscape
        ? 'The examiner stopped the test with Escape.'
        : `The examiner stopped the test when it paused: ${causes.text}`,
      stage,
    };
  }

  private goOn(kind: string, stage: MeasuredStage): PauseResult {
    // Going on while the journal is behind is the examiner's choice until it catches up.
    if (kind === 'journal') this.unprotected = this.journal.behind(this.p.session.id) > 0;
    this.inUse = stage;
    return { go: true, stage };
  }
}

/** Shows the instructions and runs the trials; the result is the run as it went, however it ended. */
async function present(p: Prepared, journal: TrialJournal): Promise<{ result: RunResult; discardEmpty: boolean }> {
  const { layer, type, params, req, plans } = p;
  layer.instructions.textContent = `${instructionsFor(type, params, req.eye)} Press the space bar to begin${
    plans.some((plan) => plan.practice) ? ' a few practice trials' : ''
  }. Escape stops the test.`;
  const run = new LiveRun(p, journal);
  const stopWatchingJournal = journal.subscribe(run.checkJournal);
  window.addEventListener('blur', run.onBlur);
  document.addEventListener('visibilitychange', run.onVisibility);
  window.addEventListener('resize', run.onResize);
  let result: RunResult;
  try {
    await waitToBegin(layer.layer, run.goKey);
    layer.instructions.textContent = '';
    run.engine = run.newEngine();
    result = await run.engine.run();
  } catch (e) {
    if (e instanceof StoppedEmpty && run.sofar.length === 0) run.discardEmpty = true;
    result = { status: 'aborted', trials: run.sofar, interruptions: run.engine ? [...run.engine.interruptions] : [] };
  } finally {
    stopWatchingJournal();
    window.removeEventListener('blur', run.onBlur);
    document.removeEventListener('visibilitychange', run.onVisibility);
    window.removeEventListener('resize', run.onResize);
  }
  return { result, discardEmpty: run.discardEmpty };
}

/** Stores the run as it ended; null when it was stopped empty and its session discarded. */
async function finish(
  native: Native,
  journal: TrialJournal,
  p: Prepared,
  result: RunResult,
  discardEmpty: boolean,
): Promise<SessionOutcome | null> {
  const trials = result.trials;
  if (discardEmpty && trials.length === 0) {
    await discardEmptySession(native, journal, p.session.id);
    return null;
  }
  const summary: Summary & {
    interruptions: Interruption[];
    stop_reason?: string;
    timing: ReturnType<typeof timingQuality>;
  } = {
    ...summarizeRun(p.type, trials, p.req.eye),
    // Kept even when empty: a run that nothing disturbed says so.
    interruptions: result.interruptions,
    ...(result.stopReason ? { stop_reason: result.stopReason } : {}),
    timing: timingQuality(trials, p.refreshMs),
  };
  const complete = async (): Promise<SessionOutcome> => {
    try {
      const done = await native.completeSession(p.session.id, trials, JSON.stringify(summary), result.status);
      // Stored for good: the journal entry has served. Should dropping it fail, the next start
      // finds the session final and drops it then.
      await journal.drop(p.session.id);
      return { session: done, summary, trials };
    } catch (e) {
      throw new CompletionFailed(e, p.session.id, { summary, trials }, complete);
    }
  };
  return await complete();
}

async function discardEmptySession(native: Native, journal: TrialJournal, sessionId: string): Promise<void> {
  try {
    await native.discardSession(sessionId);
    await journal.drop(sessionId);
  } catch (e) {
    throw new EmptyNotDiscarded(e);
  }
}

/**
 * Runs one whole session; the page's own views start it and show the result. Null when the
 * examiner stopped before the first scored trial and the empty session was discarded.
 */
export async function runSession(
  invoke: Invoke,
  req: StartRequest,
  journal = new TrialJournal(invoke),
): Promise<SessionOutcome | null> {
  const type = req.protocol.test_type as TestType;
  const params = resolveParams(type, req.protocol.params_json);
  if (needsEye(type) && !req.eye) throw new CannotStart('choose the eye tested first');
  const layer = openLayer();
  const native = commandsOver(invoke);
  const win = windowOver(invoke);
  let fullscreen = false;
  try {
    if (req.fullscreen !== false) {
      await win.setFullscreen(true).then(
        () => (fullscreen = true),
        () => undefined,
      );
    }
    const p = await prepare(native, journal, { req, type, params, layer }, fullscreen);
    const { result, discardEmpty } = await present(p, journal);
    return await finish(native, journal, p, result, discardEmpty);
  } finally {
    if (fullscreen) await win.setFullscreen(false).catch(() => undefined);
    closeLayer(layer);
  }
}
