#!/usr/bin/env python3
"""Whole-study exports of a large data file in the real program: a measurement, not a test.

Fills a data file with --sessions sessions (1,000 patients; summaries as the page stores them),
opens the Sessions view and presses its export buttons as a user would. Only the native save
dialog is answered from outside (WebDriver cannot reach it): the bridge's "plugin:dialog|save"
is answered with a path in the isolated home. Everything else is the page's and the program's
own path: reading each session with its trials, building the file, and save_binary_file.

Rounds: the session-summary CSV first, then the trials CSV and the JSON file with more and
more trials stored (added to the data file between rounds), until an export fails. Each round
reports the time from the click to the page's answer, the file's size, the longest wait of a
20 ms timer in the page, and the peak resident memory across the program and its web
processes and of each of them. A clinic's whole history is `--steps 30` (30 trials a session).

  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \\
      python3 bench/export_limits.py --program build/tessellane [--sessions 100000]
"""

import argparse
import json
import os
import random
import sqlite3
import threading
import time
import uuid

import program_run
from webview_bench import memory_kib, program_tree

# The bridge itself is frozen, so the answer goes in one step below it, at the message channel.
ANSWER_SAVE = """
window.__benchPath = arguments[0];
var proto = Object.getPrototypeOf(window.webkit.messageHandlers.tessellane), post = proto.postMessage;
proto.postMessage = function (message) {
  if (typeof message === 'string' && message.startsWith('{"cmd":"plugin:dialog|save"'))
    return Promise.resolve(JSON.stringify({ok: true, value: window.__benchPath}));
  return post.call(this, message);
};
"""

# Reads of sessions with their trials, one after the other as the export does, timed in the page.
READS = """
var done = arguments[arguments.length - 1], n = arguments[0], began = performance.now();
window.__TESSELLANE__.invoke('list_all_sessions', {}).then(function (list) {
  var listed = performance.now() - began, i = 0, start = performance.now();
  (function next() {
    if (i >= Math.min(n, list.length)) { done({sessions: list.length, list_ms: listed, read_ms: (performance.now() - start) / i}); return; }
    window.__TESSELLANE__.invoke('get_session_with_trials', {id: list[i++].id}).then(next, function (e) { done({error: String(e)}); });
  })();
}, function (e) { done({error: String(e)}); });
"""

# Resolves once the Sessions view shows its export box (drawing a long list takes a while).
WAIT_BOX = """
var done = arguments[arguments.length - 1];
(function look() {
  if (document.querySelector('[aria-label="Study export"]')) done(true); else setTimeout(look, 200);
})();
"""

CLICK = """
var buttons = document.querySelectorAll('[aria-label="Study export"] button');
for (var i = 0; i < buttons.length; i++) if (buttons[i].textContent.trim() === arguments[0]) { buttons[i].click(); return true; }
throw new Error('no button ' + arguments[0]);
"""

# One save of a CSV-like file of the given size, as the page's saveBinaryFile sends it.
SAVE_BYTES = """
var done = arguments[arguments.length - 1], path = arguments[0], size = arguments[1], via = arguments[2], part = arguments[3];
var line = new TextEncoder().encode('4b1e0a52-9f7c-4d1e-8a77-0c5d9e1f2a3b,MRN-00417,,central_rt,Central RT,pre,completed,312.4567,space\\r\\n');
var bytes = new Uint8Array(size);
for (var at = 0; at < size; at += line.length) bytes.set(line.subarray(0, Math.min(line.length, size - at)), at);
// The page's responsiveness meanwhile: the longest wait of a 20 ms timer.
var last = performance.now(), longest = 0;
var timer = setInterval(function () { var now = performance.now(); longest = Math.max(longest, now - last); last = now; }, 20);
var began = performance.now();
function finish(answer) {
  clearInterval(timer);
  answer.ms = performance.now() - began;
  answer.longest_timer_wait_ms = Math.max(longest, performance.now() - last);
  done(answer);
}
if (via === 'worker') {
  // The page's own file worker, as the study export uses it.
  var src = Array.prototype.map.call(document.scripts, function (s) { return s.src; }).filter(Boolean)[0];
  fetch(src).then(function (r) { return r.text(); }).then(function (text) {
    var worker = new Worker(new URL('/assets/' + /saveWorker-[\\w-]+\\.js/.exec(text)[0], location.href), {type: 'module'});
    worker.onmessage = function (e) { if ('sending' in e.data) return; worker.terminate(); finish(e.data.ok ? {} : {error: e.data.error}); };
    worker.onerror = function (e) { finish({error: 'worker: ' + e.message}); };
    worker.postMessage({path: path, bytes: bytes, partBytes: part || undefined}, [bytes.buffer]);
  });
} else {
  var contents;
  try { contents = Array.from(bytes); } catch (e) { finish({error: 'Array.from: ' + e}); return; }
  window.__TESSELLANE__.invoke('save_binary_file', {path: path, contents: contents}).then(
    function () { finish({}); }, function (e) { finish({error: String(e)}); });
}
"""

# The page's responsiveness through one export: the longest wait of a 20 ms timer, from the click on.
# Waits over 100 ms are kept with when they ended and what the export box said then.
TIMER_START = """
var t = window.__benchTimer = {began: performance.now(), last: performance.now(), longest: 0, stalls: []};
t.id = setInterval(function () {
  var now = performance.now(), wait = now - t.last;
  t.longest = Math.max(t.longest, wait);
  if (wait > 100) {
    var said = document.querySelector('[aria-label="Study export"] [role="status"]');
    t.stalls.push([Math.round((now - t.began) / 100) / 10, Math.round(wait), said ? said.textContent.slice(0, 40) : '']);
  }
  t.last = now;
}, 20);
"""
TIMER_STOP = """
var t = window.__benchTimer; clearInterval(t.id);
return {longest: Math.round(Math.max(t.longest, performance.now() - t.last)), stalls: t.stalls.slice(0, 20)};
"""

# The export box's answer for this round's file: the saved notice, the error text, or nothing yet.
ANSWER = """
var box = document.querySelector('[aria-label="Study export"]');
if (!box) return null;
var ok = box.querySelector('.success-text'), err = box.querySelector('.error-text');
if (ok && ok.textContent.indexOf(arguments[0]) >= 0) return {ok: ok.textContent};
if (err) return {error: err.textContent};
return null;
"""

# "trials" follows what is stored (add_trials), as the page's own summaries count them.
SUMMARY = json.dumps({
    "test_type": "central_rt", "trials": 0,
    "counts": {"hit": 52, "miss": 3, "anticipation": 1, "false_alarm": 2, "wrong_key": 0, "correct": 2, "aborted": 0},
    "rt": {"n": 52, "mean_ms": 301.25, "median_ms": 296.5, "sd_ms": 41.37, "fastest10_ms": 231.2, "slowest10_ms": 402.7,
           "lapses": 1, "response_speed": 3.41},
    "mean_ms": 301.25, "median_ms": 296.5, "accuracy": 0.9,
})


def fill(path, sessions, patients):
    db = sqlite3.connect(path)
    rng = random.Random(7)
    pids = [str(uuid.UUID(int=rng.getrandbits(128), version=4)) for _ in range(patients)]
    db.executemany("INSERT INTO patients (id, external_id, first_name, last_name) VALUES (?, ?, ?, ?)",
                   [(p, "MRN-%05d" % i, "First%d" % i, "Last%d" % i) for i, p in enumerate(pids)])
    rows = []
    for i in range(sessions):
        sid = str(uuid.UUID(int=rng.getrandbits(128), version=4))
        day = "2026-%02d-%02dT%02d:%02d:00+00:00" % (1 + i % 12, 1 + i % 28, 8 + i % 10, i % 60)
        rows.append((sid, pids[i % patients], json.dumps({"name": "Central RT – standard", "test_type": "central_rt"}),
                     "central_rt", "pre" if i % 2 else "post", i, day, day, "completed", "{}", SUMMARY))
    db.executemany("INSERT INTO sessions (id, patient_id, protocol_snapshot_json, test_type, session_label, rng_seed,"
                   " started_at, completed_at, status, calibration_json, summary_json) VALUES (?,?,?,?,?,?,?,?,?,?,?)", rows)
    db.commit()
    return db, [r[0] for r in rows]


def add_trials(db, session_ids, per_session):
    """per_session more trials for every session (trial_index counting on from what is stored)."""
    have = db.execute("SELECT COALESCE(MAX(trial_index) + 1, 0) FROM trials WHERE session_id = ?", (session_ids[0],)).fetchone()[0]
    rng = random.Random(have)
    rows = []
    for sid in session_ids:
        for k in range(have, have + per_session):
            fp = rng.randint(500, 1500)
            rows.append((sid, k, 0, '{"x_deg":0,"y_deg":0,"size_deg":1,"color":"#ffffff"}', 1000.0 + k * 2300.125,
                         " ", round(rng.uniform(180, 450), 4), "hit", 0, '{"foreperiod_ms":%d}' % fp))
        if len(rows) >= 200000:
            db.executemany("INSERT INTO trials (session_id, trial_index, is_catch, stim_json, onset_ts_ms, response_key,"
                           " rt_ms, outcome, frame_drops, extra_json) VALUES (?,?,?,?,?,?,?,?,?,?)", rows)
            rows = []
    if rows:
        db.executemany("INSERT INTO trials (session_id, trial_index, is_catch, stim_json, onset_ts_ms, response_key,"
                       " rt_ms, outcome, frame_drops, extra_json) VALUES (?,?,?,?,?,?,?,?,?,?)", rows)
    db.execute("UPDATE sessions SET summary_json = json_set(summary_json, '$.trials', ?)", (have + per_session,))
    db.commit()


def resident_kib(pid):
    """(name, VmRSS in KiB) of one process, or None once it has gone."""
    try:
        with open("/proc/%d/status" % pid) as f:
            fields = dict(line.split(":", 1) for line in f if ":" in line)
        return fields["Name"].strip(), int(fields["VmRSS"].split()[0])
    except (OSError, KeyError, ValueError):
        return None


class PeakMemory:
    """The largest resident memory of the program's process tree, and of each of its processes
    (the program, the web process that runs the page and its workers, the network process),
    sampled four times a second."""

    def __init__(self, pids):
        self.pids, self.peak, self.each, self.running = pids, 0, {}, True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            self.peak = max(self.peak, memory_kib(self.pids)[0])
            for pid in self.pids:
                seen = resident_kib(pid)
                if seen:
                    key = "%s %d" % (seen[0], pid)
                    self.each[key] = max(self.each.get(key, 0), seen[1])
            time.sleep(0.25)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.peak

    def each_mb(self):
        return {k: round(v / 1024) for k, v in sorted(self.each.items())}


def run_async(driver, script, *args, timeout=1800):
    """execute_async without the harness's 30 s wait for the answer."""
    return driver._request("POST", driver.url + "/execute/async", {"script": script, "args": list(args)}, timeout=timeout)


def answer_of(driver, out):
    # While the page writes a large file it answers no script for a while.
    try:
        return driver._request("POST", driver.url + "/execute/sync", {"script": ANSWER, "args": [out]}, timeout=600)
    except OSError:
        return None


def export_round(driver, harness, button, out, timeout):
    if os.path.exists(out):
        os.remove(out)
    driver.execute("window.__benchPath = arguments[0];", out)
    driver.execute(TIMER_START)
    memory = PeakMemory(program_tree(driver.driver.pid, harness.PROGRAM))
    began = time.monotonic()
    # A click from the script: WebDriver's own waits for the long list's layout past its limits.
    driver._request("POST", driver.url + "/execute/sync", {"script": CLICK, "args": [button]}, timeout=600)
    answer = harness.poll(lambda: answer_of(driver, out), timeout)
    took = time.monotonic() - began
    peak = memory.stop()
    size = os.path.getsize(out) if os.path.exists(out) else 0
    timer = driver.execute(TIMER_STOP)
    return {"button": button, "seconds": round(took, 1), "bytes": size, "peak_rss_mb": round(peak / 1024),
            "peak_rss_mb_each": memory.each_mb(),
            "longest_timer_wait_ms": timer["longest"], "waits_over_100_ms": timer["stalls"],
            "answer": answer or {"error": "no answer within %d s" % timeout}}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    program_run.add_program_option(ap)
    ap.add_argument("--sessions", type=int, default=100000)
    ap.add_argument("--patients", type=int, default=1000)
    ap.add_argument("--steps", default="1,4,8,16", help="trials per session after each round, in turn")
    ap.add_argument("--timeout", type=int, default=1800, help="seconds one export may take")
    ap.add_argument("--transport", help="instead: save files of these sizes in MB straight from the page, e.g. 64,128,256")
    ap.add_argument("--via", choices=("worker", "message"), default="worker",
                    help="with --transport: the page's file worker posting the call, or the script message")
    ap.add_argument("--part-mb", type=float, help="with --transport --via worker: the size of a posted part (0: one part)")
    args = ap.parse_args()
    harness, ps = program_run.harness_for(args.program)

    with harness.Home() as home:
        driver = harness.WebDriver(home)  # creates and migrates the data file
        driver.wait_page()
        driver.close()
        harness.wait_for(lambda: not harness.program_pids(home), 30, "the program to end")
        began = time.monotonic()
        db, ids = fill(ps.data_file(home), args.sessions, args.patients)
        print("filled %d sessions in %.0f s" % (len(ids), time.monotonic() - began), flush=True)

        driver = harness.WebDriver(home)
        try:
            driver.wait_page()
            driver._request("POST", driver.url + "/timeouts", {"script": args.timeout * 1000})
            driver.execute(ANSWER_SAVE, os.path.join(home.root, "export"))
            if args.transport:
                for mb in (int(m) for m in args.transport.split(",")):
                    out = os.path.join(home.root, "raw%d.bin" % mb)
                    memory = PeakMemory(program_tree(driver.driver.pid, harness.PROGRAM))
                    part = None if args.part_mb is None else int(args.part_mb * 1024 * 1024) or 2 ** 40
                    answer = run_async(driver, SAVE_BYTES, out, mb * 1024 * 1024, args.via, part, timeout=args.timeout)
                    peak = memory.stop()
                    size = os.path.getsize(out) if os.path.exists(out) else 0
                    print(json.dumps({"mb": mb, "via": args.via, "part_mb": args.part_mb, "answer": answer, "bytes": size, "peak_rss_mb": round(peak / 1024)}), flush=True)
                    if os.path.exists(out):
                        os.remove(out)
                    if "error" in answer or size != mb * 1024 * 1024:
                        break
                return
            print(json.dumps({"reads": run_async(driver, READS, 1000)}), flush=True)

            def show_sessions():
                driver.click("//nav[@aria-label='Main']//button[contains(., 'Sessions')]")
                run_async(driver, WAIT_BOX)
                print("sessions listed", flush=True)

            show_sessions()
            results = [export_round(driver, harness, "Session summary CSV", os.path.join(home.root, "s.csv"), args.timeout)]
            print(json.dumps(results[-1]), flush=True)
            stored = 0
            for step in (int(s) for s in args.steps.split(",")):
                add_trials(db, ids, step - stored)
                stored = step
                # The page reads its lists, and so the trial counts, at start.
                driver.reload()
                driver.execute(ANSWER_SAVE, os.path.join(home.root, "export"))
                show_sessions()
                print(json.dumps({"trials_per_session": stored, "reads": run_async(driver, READS, 1000)}), flush=True)
                for button, name in (("Trials CSV", "t%d.csv"), ("Both as JSON", "all%d.json")):
                    r = export_round(driver, harness, button, os.path.join(home.root, name % step), args.timeout)
                    r["trials"] = stored * len(ids)
                    results.append(r)
                    print(json.dumps(r), flush=True)
                if any("error" in r["answer"] for r in results[-2:]):
                    break
        finally:
            driver.close()
            db.close()


if __name__ == "__main__":
    main()
