#!/usr/bin/env python3
"""Memory of the web process over many test runs in the real program: a measurement, not a test.

Runs --runs short central_rt sessions one after the other through the page's own dashboard and
start dialog in an isolated home, each stimulus answered by a synthetic key press, and after
each run, once the session view shows, reads the resident and proportional set sizes of the web
process and of the native process from /proc. Reports the first and last figures and the
growth per run, fitted over the runs after the first five (the first runs fill caches).

  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \\
      python3 bench/webprocess_growth.py --program build/tessellane
"""

import argparse
import json
import os
import statistics
import time

import program_run

# Answers every stimulus 250 ms after its onset, as a steady patient would.
ANSWER = """
if (!window.__growthAnswer) {
  window.__growthAnswer = true;
  window.addEventListener('tessellane:onset', function () {
    setTimeout(function () {
      var t = document.activeElement || document.body;
      t.dispatchEvent(new KeyboardEvent('keydown', {key: ' ', code: 'Space', bubbles: true, cancelable: true}));
      t.dispatchEvent(new KeyboardEvent('keyup', {key: ' ', code: 'Space', bubbles: true, cancelable: true}));
    }, 250);
  });
}
"""


def memory_kib(pid):
    """Resident and proportional set size of pid, in KiB."""
    rss = pss = 0
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1])
    return rss, pss


def web_process(harness, pid):
    for child in harness.children_of(pid):
        with open("/proc/%d/comm" % child) as f:
            if f.read().startswith("WebKitWebProces"):
                return child
    return None


def slope(values):
    """Least-squares growth per step."""
    n = len(values)
    if n < 2:
        return float("nan")
    xs = range(n)
    mx, my = (n - 1) / 2, statistics.fmean(values)
    return sum((x - mx) * (y - my) for x, y in zip(xs, values)) / sum((x - mx) ** 2 for x in xs)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    program_run.add_program_option(ap)
    ap.add_argument("--runs", type=int, default=50)
    ap.add_argument("--trials", type=int, default=10)
    ap.add_argument("--json", help="write the figures here")
    args = ap.parse_args()
    harness, ps = program_run.harness_for(args.program)

    params = {"trials": args.trials, "practice_trials": 0, "catch_ratio": 0,
              "foreperiod": {"dist": "uniform", "min_ms": 300, "max_ms": 400}, "max_rt_ms": 1500, "min_rt_ms": 100}
    rows = []
    with harness.Home() as home:
        driver = harness.WebDriver(home)
        try:
            driver.wait_page()
            ps.prepare(driver, "Growth", params, {"practice": False})
            native = harness.wait_for(lambda: harness.program_pids(home), 30, "the program")[0]
            web = harness.wait_for(lambda: web_process(harness, native), 30, "the web process")
            rows.append({"run": 0, "web": memory_kib(web), "native": memory_kib(native)})
            driver.execute(ANSWER)
            began = time.monotonic()
            for run in range(1, args.runs + 1):
                ps.click(driver, "//nav[@aria-label='Main']//button[contains(., 'Dashboard')]")
                ps.start_through_ui(driver, "Byron, Ada", "Growth")
                ps.wait_instructions(driver, "Press the space bar to begin")
                ps.press(driver, " ")
                harness.wait_for(lambda: ps.query(home, "SELECT COUNT(*) AS n FROM sessions WHERE status = 'completed'")
                                 == [{"n": run}], 120, "run %d to be stored" % run)
                ps.wait_gone(driver)
                ps.find(driver, "//h1[contains(., 'Central RT')]")
                rows.append({"run": run, "web": memory_kib(web), "native": memory_kib(native)})
                print("run %2d: web RSS %6.1f MiB PSS %6.1f MiB, native RSS %6.1f MiB" % (
                    run, rows[-1]["web"][0] / 1024, rows[-1]["web"][1] / 1024, rows[-1]["native"][0] / 1024), flush=True)
            took = time.monotonic() - began
        finally:
            driver.close()

    def mib(kind, index):
        return [r[kind][index] / 1024 for r in rows]
    print("%d runs of %d trials in %.0f s" % (args.runs, args.trials, took))
    for kind in ("web", "native"):
        for index, name in ((0, "RSS"), (1, "PSS")):
            values = mib(kind, index)
            print("%-6s %s: start %.1f MiB, after run 1 %.1f, after run %d %.1f MiB; growth %.2f MiB per run"
                  " (fit over runs 6-%d)" % (kind, name, values[0], values[1], args.runs, values[-1],
                                             slope(values[6:]), args.runs))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(rows, f)


if __name__ == "__main__":
    main()
