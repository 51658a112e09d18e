"""A running test survives what would make a browser leave the page: the engine's own menu,
reload keys, history keys and buttons, and a navigation to a dropped file."""

import json
import subprocess
import time
import unittest

import harness
import procedure_support as ps

TITLE = "Tessellane"
# Each is done by the X server's own input, as a user's keyboard and mouse do it.
ACTIONS = [
    ("right-click", ["click", "3"]),
    ("F5", ["key", "F5"]),
    ("Ctrl+R", ["key", "ctrl+r"]),
    ("Ctrl+Shift+R", ["key", "ctrl+shift+r"]),
    ("Alt+Left", ["key", "alt+Left"]),
    ("Alt+Right", ["key", "alt+Right"]),
    ("mouse back", ["click", "8"]),
    ("mouse forward", ["click", "9"]),
    # A file dropped on the view becomes a navigation to it.
    ("dropped file", None),
]
TRIALS = len(ACTIONS)
PARAMS = {"trials": TRIALS, "practice_trials": 0, "catch_ratio": 0,
          "foreperiod": {"dist": "uniform", "min_ms": 300, "max_ms": 600}, "max_rt_ms": 10000, "min_rt_ms": 100}
# How long a menu or window the action opened has to show itself.
SETTLE_S = 1.5


def xdotool(*args):
    subprocess.run(["xdotool", *args], capture_output=True, timeout=10, check=True)


def mapped_windows():
    """Every mapped window at the top of the X tree: the program's window, menus and pop-ups."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True, timeout=10).stdout
    ids = [line.split()[0] for line in tree.splitlines() if line.strip().startswith("0x")]
    shown = set()
    for window in ids:
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, timeout=10).stdout
        if "Map State: IsViewable" in info:
            shown.add(window)
    return shown


class NavigationGuardTest(ps.DriverTest):
    def still_running(self):
        # A reload or another document would drop this mark and the test layer with it.
        return self.driver.execute("return window.__e2eKept === 1 && !!document.querySelector('.test-layer');")

    def test_no_menu_reload_or_history_step_ends_a_running_test(self):
        driver = self.driver
        driver.wait_page()
        ps.prepare(driver, "Guarded", PARAMS, {"practice": False, "fullscreen": False})
        window = harness.wait_window(TITLE)
        ps.start_through_ui(driver, "Byron, Ada", "Guarded")
        ps.wait_instructions(driver, "Press the space bar to begin")
        ps.record_onsets(driver)
        driver.execute("window.__e2eKept = 1;")
        ps.press(driver, " ")

        geometry = dict(line.split("=", 1) for line in subprocess.run(
            ["xdotool", "getwindowgeometry", "--shell", window], capture_output=True, text=True,
            timeout=10).stdout.split())
        centre = (int(geometry["X"]) + int(geometry["WIDTH"]) // 2, int(geometry["Y"]) + int(geometry["HEIGHT"]) // 2)
        before = mapped_windows()
        for n, (name, args) in enumerate(ACTIONS):
            with self.subTest(action=name):
                self.assertIsNotNone(ps.wait_onset(driver, n), "no onset for trial %d" % n)
                xdotool("windowfocus", "--sync", window)
                xdotool("mousemove", str(centre[0]), str(centre[1]))
                if args is None:
                    driver.execute("location.href = 'file:///etc/hostname';")
                else:
                    xdotool(*args)
                # Whatever the action opened shows within this time; nothing may.
                deadline = time.monotonic() + SETTLE_S
                while time.monotonic() < deadline:
                    new = mapped_windows() - before
                    self.assertEqual(new, set(), "%s opened a window" % name)
                    time.sleep(0.1)
                self.assertTrue(self.still_running(), "%s left the running test" % name)
                ps.press(driver, " ")

        session = ps.wait_session(self.home, "completed")
        self.assertEqual(driver.execute("return window.__e2eKept;"), 1)
        summary = json.loads(session["summary_json"])
        self.assertEqual((summary["trials"], summary["counts"]["hit"]), (TRIALS, TRIALS))
        trials = ps.trials_of(self.home, session["id"])
        self.assertEqual([t["trial_index"] for t in trials], list(range(TRIALS)))

    def test_a_form_sent_to_a_place_in_the_page_does_not_load_it_anew(self):
        driver = self.driver
        driver.wait_page()
        for method in ("post", "get"):
            with self.subTest(method=method):
                driver.execute("window.__e2eKept = 1;")
                driver.execute("""
                    var form = document.createElement('form');
                    form.method = arguments[0];
                    form.action = '#x';
                    document.body.appendChild(form);
                    form.submit();""", method)
                # A load started by the form would drop the mark within this time.
                time.sleep(SETTLE_S)
                driver.wait_page()
                self.assertEqual(driver.execute("return window.__e2eKept;"), 1)


if __name__ == "__main__":
    unittest.main()
