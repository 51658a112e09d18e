"""A run disturbed as at a real desk: another window takes the focus, the window is resized.
Xvfb has no window manager, so the focus is set and the size requested as one would."""

import contextlib
import json
import subprocess
import time
import unittest

import harness
import procedure_support as ps

FOREPERIOD = {"dist": "uniform", "min_ms": 300, "max_ms": 600}
CENTRAL = {"trials": 4, "practice_trials": 0, "catch_ratio": 0, "foreperiod": FOREPERIOD, "max_rt_ms": 3000, "min_rt_ms": 100}
# Two locations 15° to each side: the stimulus reaches about 605 px from fixation at the stored
# calibration, so it needs a stage some 1210 px wide (the window is at least 1024 wide).
PERIPHERAL = {"trials": 4, "practice_trials": 0, "catch_ratio": 0, "foreperiod": FOREPERIOD, "min_rt_ms": 100,
              "max_rt_ms": 3000, "eccentricities_deg": [15], "directions_deg": [0, 180]}

# Locations 10° to each side need some 820 px across: they fit the window's least size, 1024 × 700.
NEAR_PERIPHERAL = dict(PERIPHERAL, eccentricities_deg=[10])

BLOCKED = """
    var e = document.querySelector('.test-pause .test-pause-blocked');
    return e && !e.hidden ? e.textContent : null;
"""

GO_ON_CENTRE = """
    var b = [...document.querySelectorAll('.test-pause button')].find(function (e) { return e.textContent === 'Go on'; });
    var r = b.getBoundingClientRect();
    return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];
"""

PAUSE = """
    var e = document.querySelector('.test-pause');
    return e ? e.textContent : null;
"""


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10, check=False)


class RunInterruptionTest(ps.DriverTest):
    def app_window(self):
        window = harness.wait_window("Tessellane")
        xdotool("windowfocus", "--sync", window)
        return window

    def wait_pause(self, text):
        return harness.wait_for(lambda: (self.driver.execute(PAUSE) or "") if text in (self.driver.execute(PAUSE) or "") else None,
                                harness.LIMIT, "the pause saying " + text)

    def answer_onset(self, n):
        self.assertIsNotNone(ps.answer_onset(self.driver, n), "no onset %d" % n)

    def start(self, protocol_name, eye=None):
        ps.begin_run(self.driver, "Byron, Ada", protocol_name, eye=eye)

    def click_go_on(self, app):
        """A real click of the pointer on "Go on", which gives no window the focus without a window manager."""
        x, y = self.driver.execute(GO_ON_CENTRE)
        shell = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", app).stdout.split())
        xdotool("mousemove", "--sync", str(int(shell["X"]) + x), str(int(shell["Y"]) + y))
        xdotool("click", "1")

    def wait_go_on_allowed(self, app=None):
        """Waits until the pause lets the examiner go on; with `app`, giving it the focus until then,
        since on a loaded machine the focus may come back after the first request."""
        def allowed():
            if app is not None:
                xdotool("windowfocus", app)
            return self.driver.execute(PAUSE) is not None and self.driver.execute(BLOCKED) is None
        harness.wait_for(allowed, harness.LIMIT, "the pause to let the examiner go on")

    def save_peripheral(self, params):
        driver = self.driver
        driver.wait_page()
        ps.prepare(driver, "unused", None, {"practice": False, "fullscreen": False})
        ps.ok(driver.invoke("save_protocol", {"id": None, "input": {
            "name": "Short peripheral", "test_type": "peripheral_rt", "params_json": json.dumps(params)}}))
        driver._request("POST", driver.url + "/refresh", {})
        driver.wait_page()

    def run_until_the_second_onset(self):
        """A short central run started and its first trial answered; the second is under way."""
        driver = self.driver
        driver.wait_page()
        ps.prepare(driver, "Short central", CENTRAL, {"practice": False, "fullscreen": False})
        app = self.app_window()
        self.start("Short central")
        self.answer_onset(0)
        self.assertIsNotNone(ps.wait_onset(driver, 1))
        return app

    @contextlib.contextmanager
    def focus_taken(self):
        """Another program's window holds the focus, and the run has paused for it, while the block runs."""
        thief = subprocess.Popen(["xmessage", "-title", "Focus thief", "another program"])
        try:
            window = harness.wait_window("Focus thief")
            xdotool("windowfocus", "--sync", window)
            taken = time.monotonic()
            self.wait_pause("Another window took the focus during the run.")
            yield taken
        finally:
            thief.terminate()
            thief.wait(timeout=10)

    def test_another_window_taking_the_focus_pauses_the_run_and_the_trial_runs_again(self):
        driver = self.driver
        app = self.run_until_the_second_onset()
        with self.focus_taken():
            # The patient goes on pressing: nothing is answered and the pause stays.
            ps.press(driver, " ")
            time.sleep(0.3)
            self.assertIsNotNone(driver.execute(PAUSE))
        self.wait_go_on_allowed(app)
        ps.press(driver, "\ue007")  # Enter, the examiner's key
        for n in (2, 3, 4):
            self.answer_onset(n)

        session = ps.wait_session(self.home, "completed")
        onsets = driver.execute("return window.__e2eOnsets.map(function (o) { return o.index; });")
        self.assertEqual(onsets, [0, 1, 2, 3, 1], "the trial under way ran again at the end")
        trials = ps.trials_of(self.home, session["id"])
        self.assertEqual([t["outcome"] for t in trials], ["hit"] * 4)
        summary = json.loads(session["summary_json"])
        self.assertEqual([(i["kind"], i["trial_index"], i["outcome"]) for i in summary["interruptions"]], [("focus", 1, "went_on")])
        self.assertGreater(summary["interruptions"][0]["duration_ms"], 300)

    def test_going_on_waits_until_the_window_has_the_focus_again(self):
        driver = self.driver
        app = self.run_until_the_second_onset()
        with self.focus_taken() as taken:
            self.click_go_on(app)
            time.sleep(0.5)
            self.assertIsNotNone(driver.execute(PAUSE), "the run stays paused while the other window has the focus")
            self.assertIn("This window does not have the keyboard focus", driver.execute(BLOCKED) or "")
            self.assertEqual(len(driver.execute("return window.__e2eOnsets;")), 2)
            xdotool("windowfocus", "--sync", app)
            back = time.monotonic()
        self.wait_go_on_allowed(app)
        self.click_go_on(app)
        for n in (2, 3, 4):
            self.answer_onset(n)
        session = ps.wait_session(self.home, "completed")
        self.assertEqual([t["outcome"] for t in ps.trials_of(self.home, session["id"])], ["hit"] * 4)
        [pause] = json.loads(session["summary_json"])["interruptions"]
        self.assertEqual((pause["kind"], pause["trial_index"], pause["outcome"]), ("focus", 1, "went_on"))
        self.assertGreater(pause["duration_ms"], (back - taken) * 1000 - 100)

    def test_a_size_the_window_does_not_keep_is_checked_at_the_size_it_keeps(self):
        driver = self.driver
        self.save_peripheral(NEAR_PERIPHERAL)
        app = self.app_window()
        xdotool("windowsize", "--sync", app, "1400", "900")
        self.start("Short peripheral", eye="Left")
        self.assertIsNotNone(ps.wait_onset(driver, 0))

        # Below the window's least size: it passes through the size asked for and goes back.
        xdotool("windowsize", app, "700", "500")
        self.wait_go_on_allowed()
        kept = driver.execute("var c = document.querySelector('.test-canvas'); return [c.clientWidth, c.clientHeight];")
        self.assertGreater(kept[0], 700)
        text = driver.execute(PAUSE)
        self.assertNotIn("do not fit", text)
        self.assertIn("The window changed size during the run, from 1400 × 900 px to %d × %d px." % tuple(kept), text)
        ps.press(driver, "\ue007")
        for n in (1, 2, 3, 4):
            self.answer_onset(n)
        session = ps.wait_session(self.home, "completed")
        self.assertEqual([t["outcome"] for t in ps.trials_of(self.home, session["id"])], ["hit"] * 4)
        summary = json.loads(session["summary_json"])
        self.assertEqual([(i["kind"], i["outcome"], i["stage"]["width_px"]) for i in summary["interruptions"]],
                         [("stage", "went_on", kept[0])])

    def test_a_resized_window_pauses_the_run_and_a_stage_too_small_stops_it(self):
        driver = self.driver
        self.save_peripheral(PERIPHERAL)
        app = self.app_window()
        xdotool("windowsize", "--sync", app, "1400", "900")
        self.start("Short peripheral", eye="Left")
        self.assertIsNotNone(ps.wait_onset(driver, 0))

        xdotool("windowsize", app, "1300", "900")
        self.wait_pause("The window changed size during the run, from 1400 × 900 px to 1300 × 900 px.")
        self.wait_go_on_allowed()
        ps.press(driver, "\ue007")
        self.assertIsNotNone(ps.wait_onset(driver, 1))
        canvas = driver.execute("var c = document.querySelector('.test-canvas');"
                                "return [c.width, c.height, Math.round(c.clientWidth * devicePixelRatio),"
                                " Math.round(c.clientHeight * devicePixelRatio), c.clientWidth];")
        self.assertEqual(canvas[:2], canvas[2:4], "the bitmap is the CSS size times the pixel ratio")
        self.assertEqual(canvas[4], 1300)

        # 15° no longer fits in 1100 px across.
        xdotool("windowsize", app, "1100", "900")
        text = self.wait_pause("do not fit")
        self.assertIn("The test has stopped.", text)
        ps.press(driver, "\ue00c")  # Escape closes it
        session = ps.wait_session(self.home, "aborted")
        summary = json.loads(session["summary_json"])
        self.assertEqual([(i["kind"], i["outcome"]) for i in summary["interruptions"]], [("stage", "went_on"), ("stage", "stopped")])
        self.assertEqual(summary["interruptions"][1]["stage"]["width_px"], 1100)
        self.assertIn("do not fit", summary["stop_reason"])
        self.assertEqual(ps.trials_of(self.home, session["id"]), [])


if __name__ == "__main__":
    unittest.main()
