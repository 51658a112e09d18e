#!/usr/bin/env python3
"""The desktop program beside a bare web view program (bench/webview_baseline) in one run.

Measures, for each program started by WebKitWebDriver with --automation:
  start-up   from the new-session request (which launches the program) to the first answered
             command sent from inside the page;
  memory     resident memory of the program's process tree (the UI process and WebKit's web and
             network processes) right after that first answer: RSS summed, and PSS summed, which
             counts shared pages once;
  round trip p50 and p99 of a trivial command (get_setting / the baseline's echo) over 1,000
             sequential calls, timed inside the page with performance.now(); as that clock only
             shows whole milliseconds there, also the mean of the 1,000 and p50/p99 of the means
             of 200 groups of 25 calls (5,000 more calls).
and prints the medians over the runs and the ratios program/baseline. A measurement, not a test.

Usage (after building the program and the webview_baseline target):
  python3 bench/webview_bench.py --build build [--runs 5] [--calls 1000]
Without a display it runs itself again under xvfb-run and dbus-run-session.
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import time

import program_run
import harness  # noqa: E402  (on the path program_run set)

SOURCE_DIR = program_run.ROOT

# Both pages send the same kind of message: a JSON text in, a JSON text out, parsed by the page.
CALLS = {
    "tessellane": "function call() { return window.__TESSELLANE__.invoke('get_setting', {key: 'bench.absent'}); }",
    "baseline": ("function call() { return window.webkit.messageHandlers.baseline.postMessage("
                 "JSON.stringify({cmd: 'echo', args: {key: 'bench.absent'}})).then(JSON.parse); }"),
}
READY = {
    "tessellane": "!!window.__TESSELLANE__",
    "baseline": "!!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.baseline)",
}

FIRST_ANSWER = """
var done = arguments[arguments.length - 1];
%s
(function wait() {
  if (document.readyState !== 'complete' || !(%s)) { setTimeout(wait, 2); return; }
  call().then(function () { done({page_ms: performance.now()}); }, function (e) { done({error: String(e)}); });
})();
"""

# performance.now() is clamped to whole milliseconds in WebKit pages that are not cross-origin
# isolated, which a trivial call is well below. So besides every call on its own, calls are also
# timed in groups of GROUP, whose means resolve to 0.04 ms.
GROUP = 25
ROUND_TRIPS = """
var done = arguments[arguments.length - 1];
var calls = arguments[0], warm = arguments[1], group = arguments[2], groups = arguments[3];
%s
var times = [], means = [], total = 0;
function single(i) {
  if (i === warm) total = performance.now();
  if (i >= warm + calls) { total = performance.now() - total; grouped(0); return; }
  var begun = performance.now();
  call().then(function () {
    if (i >= warm) times.push(performance.now() - begun);
    single(i + 1);
  }, function (e) { done({error: String(e)}); });
}
function grouped(g) {
  if (g >= groups) { done({times: times, means: means, total: total}); return; }
  var begun = performance.now(), n = 0;
  (function next() {
    call().then(function () {
      if (++n < group) { next(); return; }
      means.push((performance.now() - begun) / group);
      grouped(g + 1);
    }, function (e) { done({error: String(e)}); });
  })();
}
single(0);
"""


class BenchHome(harness.Home):
    """An isolated home whose caches stay inside it too, so that no run starts warm."""

    def env(self, **extra):
        return super().env(XDG_CACHE_HOME=os.path.join(self.root, "cache"), **extra)


def children():
    """Parent pid -> child pids, from /proc."""
    tree = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        tree.setdefault(parent, []).append(int(entry))
    return tree


def descendants(pid, tree):
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(tree.get(current, []))
    return found


def program_tree(driver_pid, binary):
    """The program WebKitWebDriver launched and everything below it."""
    tree = children()
    for pid in descendants(driver_pid, tree):
        try:
            if os.path.realpath("/proc/%d/exe" % pid) == os.path.realpath(binary):
                return descendants(pid, tree)
        except OSError:
            continue
    raise RuntimeError("the launched program was not found below WebKitWebDriver")


def memory_kib(pids):
    """(RSS, PSS) in KiB summed over pids, and the names seen."""
    rss = pss = 0
    names = []
    for pid in pids:
        try:
            with open("/proc/%d/status" % pid) as f:
                for line in f:
                    if line.startswith("Name:"):
                        names.append(line.split()[1])
                    elif line.startswith("VmRSS:"):
                        rss += int(line.split()[1])
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            continue
    return rss, pss, names


def end_run(driver, tree, home):
    """Ends a run: the session, the program's processes and its home."""
    if driver:
        driver.close()
    # Ending the session does not always end the program; no run may overlap the next.
    for pid in tree:
        try:
            os.kill(pid, 9)
        except OSError:
            pass
    home.__exit__(None, None, None)


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, round(p / 100 * len(ordered) + 0.5) - 1))]


def one_run(kind, binary, args, calls):
    home = BenchHome()
    driver = harness.WebDriver(home, session=False)
    tree = []
    try:
        begun = time.monotonic()
        driver.start_session(binary, args)
        first = driver.execute_async(FIRST_ANSWER % (CALLS[kind], READY[kind]))
        startup_ms = (time.monotonic() - begun) * 1000
        if "error" in first:
            raise RuntimeError("%s: the first command failed: %s" % (kind, first["error"]))
        tree = program_tree(driver.driver.pid, binary)
        rss, pss, names = memory_kib(tree)
        time.sleep(1.0)  # let the page's own start-up calls finish before timing
        timed = driver.execute_async(ROUND_TRIPS % CALLS[kind], calls, 50, GROUP, 200)
        if "error" in timed:
            raise RuntimeError("%s: a timed call failed: %s" % (kind, timed["error"]))
        times, means = timed["times"], timed["means"]
        return {"startup_ms": startup_ms, "page_ms": first["page_ms"], "rss_kib": rss, "pss_kib": pss,
                "mean_ms": timed["total"] / calls,
                "p50_ms": percentile(times, 50), "p99_ms": percentile(times, 99),
                "g_p50_ms": percentile(means, 50), "g_p99_ms": percentile(means, 99), "processes": names}
    finally:
        end_run(driver, tree, home)


def baseline_page(dist, into):
    """A page of the same files and sizes as the built page; scripts and styles are filler."""
    for folder, _, files in os.walk(dist):
        for name in files:
            source = os.path.join(folder, name)
            target = os.path.join(into, os.path.relpath(source, dist))
            os.makedirs(os.path.dirname(target), exist_ok=True)
            size = os.path.getsize(source)
            if name.endswith(".js"):
                body = b"document.getElementById('root') && (document.getElementById('root').textContent = 'baseline');\n"
            elif name.endswith(".css"):
                body = b"body { margin: 0; }\n"
            else:
                shutil.copyfile(source, target)
                continue
            pad = max(0, size - len(body) - 5)
            with open(target, "wb") as f:
                f.write(body + b"/*" + b"x" * pad + b"*/\n")
    return sum(os.path.getsize(os.path.join(d, n)) for d, _, fs in os.walk(into) for n in fs)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE_DIR, "build"), help="the build folder")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--calls", type=int, default=1000)
    options = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "dbus-run-session", "--",
                               sys.executable, os.path.abspath(__file__), *sys.argv[1:]])

    build = os.path.abspath(options.build)
    program = os.path.join(build, "tessellane")
    baseline = os.path.join(build, "bench", "webview_baseline")
    dist = os.path.join(SOURCE_DIR, "frontend", "dist")
    for path in (program, baseline, dist):
        if not os.path.exists(path):
            sys.exit("missing %s: build the program and the webview_baseline target first" % path)

    page = tempfile.mkdtemp(prefix="webview-bench-page-")
    try:
        page_bytes = baseline_page(dist, page)
        dist_bytes = sum(os.path.getsize(os.path.join(d, n)) for d, _, fs in os.walk(dist) for n in fs)
        print("page: built %d bytes, baseline %d bytes; %d runs of %d calls each" %
              (dist_bytes, page_bytes, options.runs, options.calls))
        programs = [("tessellane", program, ["--automation"]),
                    ("baseline", baseline, ["--automation", "--page=" + page])]
        results = {kind: [] for kind, _, _ in programs}
        for run in range(options.runs):
            # Alternate so that a slow moment of the machine falls on both.
            for kind, binary, args in (programs if run % 2 == 0 else programs[::-1]):
                result = one_run(kind, binary, args, options.calls)
                results[kind].append(result)
                print("run %d %-10s start %6.0f ms (page %4.0f)  rss %5.1f MiB  pss %5.1f MiB  "
                      "mean %.3f ms  p50/p99 %.0f/%.0f ms  %d-call means p50/p99 %.2f/%.2f ms" %
                      (run + 1, kind, result["startup_ms"], result["page_ms"], result["rss_kib"] / 1024,
                       result["pss_kib"] / 1024, result["mean_ms"], result["p50_ms"], result["p99_ms"], GROUP,
                       result["g_p50_ms"], result["g_p99_ms"]), flush=True)
        print("processes: " + "; ".join("%s: %s" % (k, " ".join(r[0]["processes"])) for k, r in results.items()))

        # The round trip goal is judged on the group means: single calls only show whole milliseconds.
        goals = {"startup_ms": 1.2, "rss_kib": 1.1, "g_p50_ms": 1.15}
        print("\n%-12s %12s %12s %8s %6s" % ("median", "tessellane", "baseline", "ratio", "goal"))
        for key in ("startup_ms", "page_ms", "rss_kib", "pss_kib", "mean_ms", "p50_ms", "p99_ms", "g_p50_ms",
                    "g_p99_ms"):
            t = statistics.median(r[key] for r in results["tessellane"])
            b = statistics.median(r[key] for r in results["baseline"])
            goal = goals.get(key)
            if b == 0:
                print("%-12s %12.3f %12.3f %8s" % (key, t, b, "n/a"))
                continue
            verdict = "" if goal is None else ("<= %.2f %s" % (goal, "met" if t / b <= goal else "MISSED"))
            print("%-12s %12.3f %12.3f %7.2fx %s" % (key, t, b, t / b, verdict))
    finally:
        shutil.rmtree(page, ignore_errors=True)


if __name__ == "__main__":
    main()
