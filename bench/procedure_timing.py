#!/usr/bin/env python3
"""Timing of a reaction-time run in the real program: a measurement, not a test.

Runs one central_rt session through the page's own start dialog in an isolated home, answers
every stimulus with a synthetic key press dispatched at a known delay after its onset, and
reports
  - the share of onsets that fell on the frame the foreperiod asked for,
  - the spread of the frame intervals, and the stalls (intervals longer than 1.5 frames) per
    1,000 frames during the run against those of the idle page measured just before it,
  - the error of the stored rt_ms against the time the press was dispatched,
  - the time each write of the trial journal took, as the page saw it.

--load N keeps N busy loops running during the idle measurement and the run (N = 0: none;
give the number of cores to load the machine fully).

Nothing is added to the program or the page: the measuring script is put in from outside
through WebDriver. Run it with a display and a session bus, for example

  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \\
      python3 bench/procedure_timing.py --program build/tessellane

Under Xvfb there is no real vertical blank: the frame clock is the web view's own timer, so the
numbers say how the page keeps to its frame clock, not how a monitor shows it.
"""

import argparse
import json
import math
import os
import statistics
import time

import program_run

# The page's own listener for keys is in the capture phase on window, so a press dispatched at
# the focused element reaches it as a real one would.
INSTALL = """
var delays = arguments[0];
var log = window.__bench = {frames: [], starts: {}, onsets: [], journal: [], events: [], running: true};
function loop(ts) { log.frames.push(ts); if (log.running) requestAnimationFrame(loop); }
requestAnimationFrame(loop);
// The engine announces each trial's first frame with its time stamp.
window.addEventListener('tessellane:trial', function (e) {
  if (!e.detail.practice) log.starts[e.detail.index] = e.detail.ts;
  log.events.push(e.detail.ts);
});
window.addEventListener('tessellane:journal', function (e) { log.journal.push(e.detail.ms); });
window.addEventListener('keydown', function (e) { log.events.push(e.timeStamp); }, true);
window.addEventListener('tessellane:onset', function (e) {
  var d = e.detail, now = performance.now();
  log.events.push(d.ts);
  var rec = {index: d.index, practice: d.practice, onset: d.ts, seen: now, delay: delays[d.index % delays.length]};
  log.onsets.push(rec);
  setTimeout(function () {
    var target = document.activeElement || document.body;
    var ev = new KeyboardEvent('keydown', {key: ' ', code: 'Space', bubbles: true, cancelable: true});
    rec.dispatch = performance.now();
    rec.event_ts = ev.timeStamp;
    target.dispatchEvent(ev);
    target.dispatchEvent(new KeyboardEvent('keyup', {key: ' ', code: 'Space', bubbles: true, cancelable: true}));
  }, Math.max(0, d.ts + rec.delay - now));
});
"""

COLLECT = ("var l = window.__bench; l.running = false;"
           "return {frames: l.frames, starts: l.starts, onsets: l.onsets, journal: l.journal, events: l.events};")

# Frames of the idle page, before the run, for the same count of stalls.
IDLE = """
var seconds = arguments[0], done = arguments[arguments.length - 1], frames = [];
var end = performance.now() + seconds * 1000;
function loop(ts) { frames.push(ts); if (ts < end) requestAnimationFrame(loop); else done(frames); }
requestAnimationFrame(loop);
"""


def stalls(frames):
    """Frame intervals longer than 1.5 of the median, and the count of intervals."""
    frames = sorted(set(frames))
    intervals = [b - a for a, b in zip(frames, frames[1:])]
    median = statistics.median(intervals)
    return [(a, b - a) for a, b in zip(frames, frames[1:]) if b - a > 1.5 * median], len(intervals)


def percentile(values, q):
    if not values:
        return float("nan")
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(math.ceil(q / 100 * len(ordered))) - 1)]


def busy_loop():
    while True:
        pass


def stats(values):
    if not values:
        return "n=0"
    sd = statistics.stdev(values) if len(values) > 1 else 0.0
    return "mean %+.3f ms, SD %.3f ms, min %+.3f, max %+.3f (n=%d)" % (
        statistics.fmean(values), sd, min(values), max(values), len(values))


def first_frame_at_or_after(frames, t):
    for f in frames:
        if f >= t:
            return f
    return None


def analyse(trials, log, env_refresh):
    frames = sorted(set(log["frames"]))
    intervals = [b - a for a, b in zip(frames, frames[1:])]
    median = statistics.median(intervals)
    # Time stamps come in whole milliseconds, so the median of a 60 Hz clock reads 16 or 17;
    # the mean of the intervals without stalls is the period the clock keeps.
    regular = [d for d in intervals if 0.5 * median <= d <= 1.5 * median]
    period = statistics.fmean(regular)
    starts = {int(k): v for k, v in log["starts"].items()}
    presses = {o["index"]: o for o in log["onsets"] if not o["practice"]}
    out = {"frames": len(frames), "period_ms": period, "env_refresh_ms": env_refresh,
           "interval_sd_ms": statistics.stdev(intervals), "regular_sd_ms": statistics.stdev(regular),
           "interval_min_ms": min(intervals), "interval_max_ms": max(intervals),
           "long_intervals": sum(1 for d in intervals if d > 1.5 * median),
           "whole_ms_stamps": sum(1 for f in frames if f == math.floor(f)) / len(frames)}

    seen_ok = slot_ok = judged = 0
    misses, late = [], []
    err_dispatch, err_event, err_asked, lateness = [], [], [], []
    for t in trials:
        i = t["trial_index"]
        fp = json.loads(t["extra_json"])["foreperiod_ms"]
        onset = t["onset_ts_ms"]
        if i in starts and onset is not None:
            judged += 1
            due = starts[i] + fp
            # The frame the engine should take: the first whose time lies within half a frame
            # of the due time, among the frames that really came...
            seen = first_frame_at_or_after(frames, due - env_refresh / 2)
            seen_ok += seen == onset
            # ...and the frame a steady clock would have given: within one period after that
            # point. A stalled or dropped frame puts the onset past it.
            behind = onset - (due - period / 2)
            late.append(behind)
            in_slot = 0 <= behind < period
            slot_ok += in_slot
            if not in_slot or seen != onset:
                misses.append({"trial": i, "fp": fp, "start": starts[i], "onset": onset, "seen": seen,
                               "behind": behind})
        p = presses.get(i)
        if p and "dispatch" in p and t["rt_ms"] is not None:
            err_dispatch.append(t["rt_ms"] - (p["dispatch"] - p["onset"]))
            err_event.append(t["rt_ms"] - (p["event_ts"] - p["onset"]))
            err_asked.append(t["rt_ms"] - p["delay"])
            lateness.append(p["dispatch"] - (p["onset"] + p["delay"]))
    long_ones, count = stalls(log["frames"])
    events = sorted(log.get("events", []))
    near = sum(1 for start, _ in long_ones if any(0 <= start - e <= 50 for e in events))
    out.update(stalls=len(long_ones), intervals=count, stalls_near_events=near,
               stall_ms=[d for _, d in long_ones], journal_ms=log.get("journal", []))
    out.update(judged=judged, on_seen_frame=seen_ok, on_steady_frame=slot_ok, misses=misses, onset_behind=late,
               err_dispatch=err_dispatch, err_event=err_event, err_asked=err_asked, lateness=lateness)
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    program_run.add_program_option(ap)
    ap.add_argument("--trials", type=int, default=100)
    ap.add_argument("--delays", default="180,230,290,350,420", help="press delays after onset, ms, used in turn")
    ap.add_argument("--foreperiod", default="500,1500", help="min,max ms")
    ap.add_argument("--idle-seconds", type=float, default=30, help="length of the idle page's measurement")
    ap.add_argument("--load", type=int, default=0, help="busy loops to run meanwhile")
    ap.add_argument("--json", help="write the raw numbers here")
    args = ap.parse_args()
    harness, ps = program_run.harness_for(args.program)

    delays = [float(d) for d in args.delays.split(",")]
    fp_min, fp_max = (int(v) for v in args.foreperiod.split(","))
    params = {"trials": args.trials, "practice_trials": 0, "catch_ratio": 0,
              "foreperiod": {"dist": "uniform", "min_ms": fp_min, "max_ms": fp_max},
              "max_rt_ms": 1500, "min_rt_ms": 100}
    budget = 60 + args.trials * (fp_max + max(delays) + 200) / 1000

    import multiprocessing
    loops = [multiprocessing.Process(target=busy_loop, daemon=True) for _ in range(args.load)]
    with harness.Home() as home:
        driver = harness.WebDriver(home)
        try:
            driver.wait_page()
            ps.prepare(driver, "Timing", params, {"practice": False})
            for p in loops:
                p.start()
            driver._request("POST", driver.url + "/timeouts", {"script": int((args.idle_seconds + 30) * 1000)})
            idle = driver._request("POST", driver.url + "/execute/async", {"script": IDLE, "args": [args.idle_seconds]},
                                   timeout=args.idle_seconds + 30)
            ps.start_through_ui(driver, "Byron, Ada", "Timing")
            ps.wait_instructions(driver, "Press the space bar to begin")
            driver.execute(INSTALL, delays)
            began = time.monotonic()
            ps.press(driver, " ")
            session = ps.wait_session(home, "completed", timeout=budget)
            took = time.monotonic() - began
            log = driver.execute(COLLECT)
            trials = ps.trials_of(home, session["id"])
            env = json.loads(session["environment_json"])
        finally:
            for p in loops:
                p.terminate()
            driver.close()

    outcomes = {}
    for t in trials:
        outcomes[t["outcome"]] = outcomes.get(t["outcome"], 0) + 1
    r = analyse(trials, log, env["refresh_interval_ms"])
    n = r["judged"]
    print("central_rt, %d trials in %.1f s; outcomes %s" % (len(trials), took, outcomes))
    print("frame clock: %d frames, period %.3f ms (page measured %.3f ms); interval SD %.3f ms, without"
          " stalls %.3f ms; min %.3f, max %.3f; intervals > 1.5 frames: %d; whole-ms time stamps: %.0f %%" % (
              r["frames"], r["period_ms"], r["env_refresh_ms"], r["interval_sd_ms"], r["regular_sd_ms"],
              r["interval_min_ms"], r["interval_max_ms"], r["long_intervals"], 100 * r["whole_ms_stamps"]))
    idle_stalls, idle_count = stalls(idle)
    run_rate = 1000 * r["stalls"] / max(1, r["intervals"])
    idle_rate = 1000 * len(idle_stalls) / max(1, idle_count)
    print("load: %d busy loops on %d cores" % (args.load, os.cpu_count()))
    print("stalls (> 1.5 frames) per 1,000 frames: run %.2f (%d of %d; %d within 50 ms after a trial start, onset"
          " or key), idle page %.2f (%d of %d); run / idle %s" % (
              run_rate, r["stalls"], r["intervals"], r["stalls_near_events"], idle_rate, len(idle_stalls), idle_count,
              "%.2f" % (run_rate / idle_rate) if idle_rate else "n/a (idle page had none)"))
    if r["stall_ms"]:
        print("  stall lengths: median %.1f ms, max %.1f ms" % (statistics.median(r["stall_ms"]), max(r["stall_ms"])))
    j = r["journal_ms"]
    if j:
        print("journal writes: n=%d, median %.2f ms, p99 %.2f ms, max %.2f ms" % (
            len(j), statistics.median(j), percentile(j, 99), max(j)))
    print("onset on the intended frame, among the frames that came: %d / %d = %.2f %%" % (
        r["on_seen_frame"], n, 100 * r["on_seen_frame"] / max(1, n)))
    print("onset on the intended frame of a steady clock:          %d / %d = %.2f %%" % (
        r["on_steady_frame"], n, 100 * r["on_steady_frame"] / max(1, n)))
    print("onset after (due - half a period): " + stats(r["onset_behind"]))
    for m in r["misses"][:10]:
        print("  off: trial %(trial)d foreperiod %(fp)d start %(start).3f onset %(onset).3f "
              "intended among frames that came %(seen)s, %(behind).1f ms after due - half" % m)
    print("rt_ms - (dispatch - onset):   " + stats(r["err_dispatch"]))
    print("rt_ms - (event stamp - onset): " + stats(r["err_event"]))
    print("rt_ms - asked delay:          " + stats(r["err_asked"]))
    print("injector lateness (dispatch - onset - delay): " + stats(r["lateness"]))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"result": r, "trials": trials, "log": log, "idle": idle, "environment": env}, f)


if __name__ == "__main__":
    main()
