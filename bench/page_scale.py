#!/usr/bin/env python3
"""The page at scale: the real program on data files of 1,000, 10,000 and 100,000 sessions
against the same program on an empty data file, in one run. A measurement, not a test.

For each size a data file is written by bench/make_data_file.py (a tenth as many patients as
sessions) into an isolated home, and the program is started by WebKitWebDriver. Measured:
  counts     from the new-session request (which launches the program) to the dashboard
             showing its session count;
  block      the longest a 5 ms timer in the page waited beyond its time until then (how long
             a click would have waited while the lists load);
  first rows from the click on Sessions to the first rows of the list on screen;
  rows       row elements (tr) and all elements in the page once the list shows;
  filter     from choosing a Status to the list showing the filtered rows (four choices);
  search     from typing a search to the list showing the matches (four searches);
  sort       from pressing a column head to the list showing the new first row (five presses);
             each reported as the first one and the worst of the later ones;
  memory     resident and proportional memory of WebKit's web process once the list shows;
  script     the answer time of a trivial script ("return 1") sent through WebDriver right
             after the list shows, median and worst of 20;
  call       with --calls N: invoke('list_all_sessions') from the call to its value in the page,
             median of N, and the web process's resident and peak memory after them.
Times in the page are taken with performance.now() in the page itself, each up to the next
animation frame after the change, so they include the page's redraw.

Usage (after building the program):
  python3 bench/page_scale.py --build build [--sizes 1000,10000,100000] [--trials 30] [--calls 3]
Without a display it runs itself again under xvfb-run and dbus-run-session.
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_DIR = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from webview_bench import BenchHome, end_run, memory_kib, program_tree  # noqa: E402
import harness  # noqa: E402  (on the path program_run set)

# Waits in the page for a condition, then for the frame that shows it; answers the page's clock.
WAIT = """
function settle(test, done, limit) {
  var until = performance.now() + (limit || 600000);
  (function look() {
    var v;
    try { v = test(); } catch (e) { v = null; }
    if (v) { requestAnimationFrame(function () { setTimeout(function () { done({at: performance.now(), value: v}); }, 0); }); return; }
    if (performance.now() > until) { done({error: 'timed out'}); return; }
    setTimeout(look, 2);
  })();
}
function countText() {
  var el = document.querySelector('[data-testid=stat-sessions] .stat-value');
  return el && /^\\d+$/.test(el.textContent) ? el.textContent : null;
}
function listCount() { var el = document.querySelector('.list-count'); return el ? el.textContent : null; }
function firstRow() {
  var r = document.querySelector('table[aria-label=Sessions] tbody tr:not([data-gap])');
  return r ? r.textContent : null;
}
function navButton(name) {
  return Array.prototype.find.call(document.querySelectorAll('nav[aria-label=Main] button'), function (b) { return b.textContent.indexOf(name) >= 0; });
}
"""

COUNTS = WAIT + """
var done = arguments[arguments.length - 1];
var worst = 0, last = performance.now();
var beat = setInterval(function () { var now = performance.now(); worst = Math.max(worst, now - last - 5); last = now; }, 5);
settle(countText, function (r) {
  clearInterval(beat);
  done({at: r.at, origin: performance.timeOrigin, value: r.value, block: worst, error: r.error});
});
"""

OPEN_SESSIONS = WAIT + """
var done = arguments[arguments.length - 1];
var begun = performance.now();
navButton('Sessions').click();
settle(function () {
  if (document.querySelector('table[aria-label=Sessions]')) return firstRow();
  var empty = document.querySelector('.empty-title');
  return empty ? empty.textContent : null;
}, function (r) {
  done({ms: r.at - begun, rows: document.querySelectorAll('tr').length, elements: document.getElementsByTagName('*').length,
        error: r.error});
});
"""

FILTER = WAIT + """
var done = arguments[arguments.length - 1];
var choice = arguments[0];
var before = listCount();
var button = Array.prototype.find.call(document.querySelectorAll('button.select-button'), function (b) { return b.getAttribute('aria-label').indexOf('Status:') === 0; });
button.click();
settle(function () {
  return Array.prototype.find.call(document.querySelectorAll('li[role=option]'), function (o) { return o.textContent === choice; });
}, function (r) {
  var begun = performance.now();
  r.value.dispatchEvent(new MouseEvent('mousedown', {bubbles: true, cancelable: true}));
  settle(function () { var c = listCount(); return c !== before ? c : null; }, function (s) {
    done({ms: s.at - begun, shown: s.value, error: s.error});
  });
});
"""

SEARCH = WAIT + """
var done = arguments[arguments.length - 1];
var text = arguments[0];
var before = listCount();
var box = document.querySelector('input[aria-label="Search sessions"]');
var begun = performance.now();
box.value = text;
box.dispatchEvent(new Event('input', {bubbles: true}));
settle(function () {
  var c = listCount();
  if (c !== null) return c !== before ? c : null;
  var empty = document.querySelector('.empty-title');
  return empty ? empty.textContent : null;
}, function (s) {
  done({ms: s.at - begun, shown: s.value, error: s.error});
});
"""

SORT = WAIT + """
var done = arguments[arguments.length - 1];
var column = arguments[0];
var before = firstRow();
var head = Array.prototype.find.call(document.querySelectorAll('th button.th-sort'), function (b) { return b.textContent.indexOf(column) === 0; });
var begun = performance.now();
head.click();
settle(function () { var f = firstRow(); return f !== before ? f : null; }, function (s) {
  done({ms: s.at - begun, error: s.error});
}, 20000);
"""

CALL = """
var done = arguments[arguments.length - 1];
var begun = performance.now();
window.__TESSELLANE__.invoke('list_all_sessions').then(function (v) {
  done({ms: performance.now() - begun, count: v.length});
}, function (e) { done({error: String(e)}); });
"""

CLEAR = """
var box = document.querySelector('input[aria-label="Search sessions"]');
box.value = ''; box.dispatchEvent(new Event('input', {bubbles: true}));
return true;
"""


def run_async(driver, script, *args):
    """An asynchronous script with room for the slow start of a large file."""
    return driver._request("POST", driver.url + "/execute/async", {"script": script, "args": list(args)}, timeout=900)


def check(answer, what):
    if not isinstance(answer, dict) or answer.get("error"):
        raise RuntimeError("%s: %r" % (what, answer))
    return answer


def web_process(tree):
    names = []
    for pid in tree:
        try:
            with open("/proc/%d/comm" % pid) as f:
                name = f.read().strip()
        except OSError:
            continue
        names.append(name)
        if name.startswith("WebKitWebProces"):
            return pid
    raise RuntimeError("no web process below the program: %s" % names)


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def make_data(home, sessions, trials, patients=None):
    folder = os.path.join(home, "data", "com.tessellane.app")
    os.makedirs(folder)
    path = os.path.join(folder, "tessellane.db")
    people = patients if patients is not None else max(1, sessions // 10) if sessions else 0
    begun = time.monotonic()
    subprocess.run([sys.executable, os.path.join(HERE, "make_data_file.py"), path, "--patients", str(people),
                    "--sessions", str(sessions), "--trials", str(trials)], check=True, stderr=subprocess.DEVNULL)
    return time.monotonic() - begun


def one_run(program, sessions, trials, calls):
    home = BenchHome()
    tree = []
    driver = None
    try:
        made_s = make_data(home.root, sessions, trials)
        driver = harness.WebDriver(home, session=False)
        requested = time.time() * 1000
        driver.start_session(program, ["--automation"])
        driver._request("POST", driver.url + "/timeouts", {"script": 890000})
        counts = check(run_async(driver, COUNTS), "dashboard counts")
        result = {"sessions": sessions, "made_s": made_s,
                  "counts_ms": counts["origin"] + counts["at"] - requested, "counted": int(counts["value"]),
                  "block_ms": counts["block"]}
        tree = program_tree(driver.driver.pid, program)
        web = web_process(tree)
        result["idle_rss_kib"], result["idle_pss_kib"], _ = memory_kib([web])
        opened = check(run_async(driver, OPEN_SESSIONS), "Sessions")
        result.update(first_rows_ms=opened["ms"], rows=opened["rows"], elements=opened["elements"])
        script = []
        for _ in range(20):
            begun = time.monotonic()
            driver._request("POST", driver.url + "/execute/sync", {"script": "return 1;", "args": []})
            script.append((time.monotonic() - begun) * 1000)
        result["script_p50_ms"], result["script_max_ms"] = statistics.median(script), max(script)
        result["rss_kib"], result["pss_kib"], _ = memory_kib([web])
        if calls:
            times = []
            for _ in range(calls):
                answer = check(run_async(driver, CALL), "list_all_sessions")
                if answer["count"] != sessions:
                    raise RuntimeError("list_all_sessions gave %d sessions of %d" % (answer["count"], sessions))
                times.append(answer["ms"])
            result["call_ms"], result["call_max_ms"] = statistics.median(times), max(times)
            result["call_rss_kib"], _, _ = memory_kib([web])
            result["peak_rss_kib"] = peak_rss_kib(web)
        if sessions:
            # The first of each kind pays for compiling its code; the later ones show the steady cost.
            searches = []
            for text in ("muller", "berg", "zoe garcia", "mrn-0001"):
                searches.append(check(run_async(driver, SEARCH, text), "search")["ms"])
                driver._request("POST", driver.url + "/execute/sync", {"script": CLEAR, "args": []})
            filters = [check(run_async(driver, FILTER, choice), "filter")["ms"] for choice in ("Aborted", "Completed", "In progress", "Any status")]
            sorts = [check(run_async(driver, SORT, column), "sort")["ms"] for column in ("Patient", "Patient", "Median RT", "Label", "Started")]
            for key, times in (("search", searches), ("filter", filters), ("sort", sorts)):
                result[key + "_ms"] = times[0]
                result[key + "_later_ms"] = max(times[1:])
        return result
    finally:
        end_run(driver, tree, home)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(SOURCE_DIR, "build"), help="the build folder")
    parser.add_argument("--sizes", default="1000,10000,100000", help="session counts, comma-separated")
    parser.add_argument("--trials", type=int, default=30, help="trials per finished session")
    parser.add_argument("--calls", type=int, default=0, help="times to call list_all_sessions in the page")
    options = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "dbus-run-session", "--",
                               sys.executable, os.path.abspath(__file__), *sys.argv[1:]])
    program = os.path.join(os.path.abspath(options.build), "tessellane")
    if not os.path.exists(program):
        sys.exit("missing %s: build the program first" % program)

    sizes = [0] + [int(s) for s in options.sizes.split(",") if s.strip()]
    results = []
    for n in sizes:
        r = one_run(program, n, options.trials, options.calls)
        results.append(r)
        print("%7d sessions (file made in %.1f s): counts %7.0f ms (block %.0f ms), first rows %6.0f ms, %d tr / %d elements, "
              "web process %6.1f MiB rss (%.1f at the dashboard), script p50/max %.0f/%.0f ms%s" % (
                  n, r["made_s"], r["counts_ms"], r["block_ms"], r["first_rows_ms"], r["rows"], r["elements"], r["rss_kib"] / 1024,
                  r["idle_rss_kib"] / 1024, r["script_p50_ms"], r["script_max_ms"],
                  "" if not n else ", first/worst later: search %.0f/%.0f ms, filter %.0f/%.0f ms, sort %.0f/%.0f ms" % (
                      r["search_ms"], r["search_later_ms"], r["filter_ms"], r["filter_later_ms"], r["sort_ms"], r["sort_later_ms"])),
              flush=True)
        if options.calls:
            print("%7d sessions: list_all_sessions call to value median/max %.0f/%.0f ms, web process %.1f MiB rss after, "
                  "%.1f MiB peak" % (n, r["call_ms"], r["call_max_ms"], r["call_rss_kib"] / 1024, r["peak_rss_kib"] / 1024),
                  flush=True)

    empty = results[0]
    print("\nagainst the empty file (goal):")
    for r in results[1:]:
        print("%7d sessions: counts %.2fx (<= 1.5), first rows %.0f ms (<= 1000), %d tr (a few hundred at most), "
              "web process %.2fx its size on the empty file (<= 2), script %.0f ms (<= 50)%s" % (
                  r["sessions"], r["counts_ms"] / empty["counts_ms"], r["first_rows_ms"], r["rows"],
                  r["rss_kib"] / empty["rss_kib"], r["script_max_ms"],
                  ", search/filter/sort first %.0f/%.0f/%.0f ms, worst later %.0f/%.0f/%.0f ms (< 100)" % (
                      r["search_ms"], r["filter_ms"], r["sort_ms"], r["search_later_ms"], r["filter_later_ms"], r["sort_later_ms"])))


if __name__ == "__main__":
    main()
