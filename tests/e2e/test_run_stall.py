"""A run while another program holds the data file. The program waits for the file on the thread
that draws the window and passes keys on, so the screen stands still meanwhile: no light may be
shown then, and the wait pauses the run. The patient watches the X screen itself, not the page,
and presses 250 ms after seeing the light."""

import json
import os
import subprocess
import threading
import time
import unittest

import harness
import procedure_support as ps

WATCH_HELPER = os.environ.get("TESSELLANE_WATCH_HELPER", "")
TRIALS = 6
# A stall of seconds turns a late light into a miss.
PARAMS = {"trials": TRIALS, "practice_trials": 0, "catch_ratio": 0,
          "foreperiod": {"dist": "uniform", "min_ms": 600, "max_ms": 900}, "max_rt_ms": 1500, "min_rt_ms": 100}
HOLD_S = 3


PAUSE = """
    var e = document.querySelector('.test-pause');
    return e ? e.textContent : null;
"""

CANVAS_CENTRE = """
    var r = document.querySelector('.test-canvas').getBoundingClientRect();
    return [Math.round((r.left + r.width / 2) * devicePixelRatio), Math.round((r.top + r.height / 2) * devicePixelRatio)];
"""


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True, timeout=10, check=False)


def window_origin(window):
    shell = dict(line.split("=", 1) for line in xdotool("getwindowgeometry", "--shell", window).stdout.split())
    return int(shell["X"]), int(shell["Y"])


class Patient(threading.Thread):
    """Presses the space bar 250 ms after the light comes on at one point of the X screen."""

    def __init__(self, x, y):
        super().__init__(daemon=True)
        # The light is white; the fixation cross and the background are far darker.
        self.helper = subprocess.Popen([WATCH_HELPER, str(x), str(y), "230"], stdout=subprocess.PIPE, text=True)
        self.lights = 0
        self.attending = threading.Event()
        self.attending.set()

    def run(self):
        for line in self.helper.stdout:
            if line.startswith("on") and self.attending.is_set():
                self.lights += 1
                time.sleep(0.25)
                xdotool("key", "space")

    def stop(self):
        self.helper.terminate()
        self.helper.wait(timeout=10)
        self.join(timeout=10)


class RunStallTest(ps.DriverTest):
    def test_a_data_file_held_by_another_program_pauses_the_run_and_no_light_comes_late(self):
        driver = self.driver
        driver.wait_page()
        ps.prepare(driver, "Watched central", PARAMS, {"practice": False, "fullscreen": False})
        app = harness.wait_window("Tessellane")
        xdotool("windowfocus", "--sync", app)
        ps.begin_run(driver, "Byron, Ada", "Watched central")
        x, y = driver.execute(CANVAS_CENTRE)
        left, top = window_origin(app)
        patient = Patient(left + x, top + y)
        patient.start()
        try:
            ps.wait_journalled(self.home, 2)
            with ps.data_file_locked(self.home):
                time.sleep(HOLD_S)
            def paused_or_ended():
                if driver.execute(PAUSE):
                    return "paused"
                return "ended" if ps.query(self.home, "SELECT id FROM sessions WHERE status <> 'in_progress'") else None
            if harness.wait_for(paused_or_ended, harness.LIMIT, "the run to pause or end") == "paused":
                self.assertIn("The program did not answer for", driver.execute(PAUSE))
                # The examiner goes on; the patient has nothing to answer meanwhile.
                patient.attending.clear()
                time.sleep(0.5)
                xdotool("key", "Return")
                harness.wait_for(lambda: driver.execute(PAUSE) is None, harness.LIMIT, "the pause to close")
                patient.attending.set()
            session = ps.wait_session(self.home, "completed")
        finally:
            patient.stop()

        trials = ps.trials_of(self.home, session["id"])
        self.assertEqual(len(trials), TRIALS)
        # Pressed 250 ms after the light reached the screen, plus the way of a key press.
        self.assertEqual([(t["outcome"], t["rt_ms"] is not None and t["rt_ms"] < 1000) for t in trials], [("hit", True)] * TRIALS,
                         [(t["outcome"], t["rt_ms"]) for t in trials])
        self.assertGreaterEqual(patient.lights, TRIALS)
        summary = json.loads(session["summary_json"])
        stalls = [i for i in summary["interruptions"] if i["kind"] == "stall"]
        self.assertEqual([i["outcome"] for i in stalls], ["went_on"], summary["interruptions"])
        self.assertGreater(stalls[0]["duration_ms"], 1000)


if __name__ == "__main__":
    unittest.main()
