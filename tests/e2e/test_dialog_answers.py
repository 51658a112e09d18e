"""File dialogs answered again and again on a busy machine, one held open long and one across a reload:
the program stays up and every answer reaches the page that asked."""

import os
import subprocess
import sys
import time
import unittest

import harness
import test_native_dialogs
from test_native_dialogs import accept_file_dialog, answer_file_dialog, focus
from test_page_flows import NAV, Session, button

# Opens a dialog through the page's own channel without waiting for it; its answer lands in window.__answers.
ASK = """
var tag = arguments[0];
window.__answers = window.__answers || {};
window.__TESSELLANE__.invoke(arguments[1], {options: arguments[2]}).then(
  function (v) { window.__answers[tag] = {ok: v}; }, function (e) { window.__answers[tag] = {error: e}; });
"""

# A burst of the page's own calls, each answered with a text made in the program.
BURST = """
var done = arguments[arguments.length - 1];
var calls = [];
for (var i = 0; i < 30; i++) calls.push(window.__TESSELLANE__.invoke('list_protocols', {includeArchived: false}));
Promise.all(calls).then(function () { done(true); }, function (e) { done(String(e)); });
"""

# Longer than the engine keeps its own script context for messages once they stop coming.
HELD = 12


def cancel_file_dialog(title):
    window = harness.wait_window(title)
    for _ in range(5):
        focus(window, title)
        subprocess.run(["xdotool", "key", "Escape"], timeout=10, check=True)
        if harness.poll(lambda: not harness.find_windows(title), 4):
            return
    raise AssertionError("the dialog " + title + " did not close")


def busy_loops(test):
    """As many spinning processes as the machine has cores, for the test's length."""
    loops = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(os.cpu_count() or 2)]
    for loop in loops:
        test.addCleanup(loop.wait)
        test.addCleanup(loop.kill)


class DialogAnswerTest(unittest.TestCase):
    setUp = test_native_dialogs.NativeDialogTest.setUp

    def ask(self, driver, tag, command, options):
        driver.execute(ASK, tag, command, options)

    def answer(self, driver, tag):
        return harness.wait_for(lambda: driver.execute("return (window.__answers || {})[arguments[0]];", tag),
                                harness.LIMIT, "the answer " + tag)

    def assert_up(self, driver):
        self.assertTrue(harness.program_pids(self.home), "the program ended")
        self.assertIn("ok", driver.invoke("get_data_file_path", {}))

    def add_session(self, driver):
        patient = driver.invoke("create_patient", {"input": {"first_name": "Ada", "last_name": "Byron"}})["ok"]
        protocol = driver.invoke("list_protocols", {"includeArchived": False})["ok"][0]
        session = driver.invoke("create_session", {"input": {
            "patient_id": patient["id"], "protocol_id": protocol["id"],
            "protocol_snapshot_json": protocol["params_json"], "test_type": protocol["test_type"],
            "session_label": "pre", "rng_seed": 7, "calibration_json": "{}", "environment_json": None,
            "readiness_json": None}})["ok"]
        trial = {"id": None, "session_id": session["id"], "trial_index": 0, "is_catch": False,
                 "stim_json": "{}", "onset_ts_ms": 1000.0, "response_key": " ", "rt_ms": 300.5,
                 "outcome": "hit", "frame_drops": 0, "extra_json": None}
        self.assertIn("ok", driver.invoke("complete_session", {"sessionId": session["id"], "trials": [trial],
                                                               "summaryJson": "{}", "status": "completed"}))

    def hold(self, title):
        """Waits for the dialog titled title and leaves it open past the engine's idle time."""
        window = harness.wait_window(title)
        time.sleep(HELD)
        focus(window, title)

    def test_every_kind_of_file_dialog_answered_late_or_after_a_reload_leaves_the_program_up(self):
        busy_loops(self)
        chosen = os.path.join(self.home.root, "chosen")
        os.makedirs(chosen)
        picked = os.path.join(chosen, "picked.txt")
        with open(picked, "w", encoding="utf-8") as f:
            f.write("picked\n")
        with Session(self.home) as driver:
            self.add_session(driver)

            # Answered once the page that asked has gone: the answer is dropped, the program stays.
            self.assertTrue(driver.execute_async(BURST))
            self.ask(driver, "gone", "plugin:dialog|save", {"title": "Asked before a reload"})
            harness.wait_window("Asked before a reload")
            driver.reload()
            self.hold("Asked before a reload")
            cancel_file_dialog("Asked before a reload")
            self.assert_up(driver)
            self.assertIsNone(driver.execute("return (window.__answers || {}).gone || null;"))

            for round in range(3):
                with self.subTest(round=round):
                    # Each kind once held open long, then at once.
                    self.assertTrue(driver.execute_async(BURST))
                    self.ask(driver, "held-%d" % round, "plugin:dialog|open", {"title": "Held open"})
                    self.hold("Held open")
                    answer_file_dialog("Held open", picked)
                    self.assertEqual(self.answer(driver, "held-%d" % round), {"ok": picked})
                    self.assert_up(driver)

                    self.assertTrue(driver.execute_async(BURST))
                    driver.click(NAV % "Data")
                    driver.click(button("Back up…"))
                    if round == 0:
                        self.hold("Back up the data file")
                    accept_file_dialog("Back up the data file")
                    driver.wait_find("//*[@role='status'][starts-with(normalize-space(), 'Backup written to')]")

                    driver.click(button("Restore from backup…"))
                    if round == 1:
                        self.hold("Restore from a backup")
                    cancel_file_dialog("Restore from a backup")
                    self.assert_up(driver)

                    driver.click(NAV % "Sessions")
                    target = os.path.join(chosen, "summary-%d.csv" % round)
                    driver.click("//button[normalize-space(.)='Session summary CSV']")
                    if round == 2:
                        self.hold("Export a summary of the shown sessions as CSV")
                    answer_file_dialog("Export a summary of the shown sessions as CSV", target)
                    harness.wait_for(lambda: os.path.exists(target), harness.LIMIT, "the exported summary")
                    self.assert_up(driver)


if __name__ == "__main__":
    unittest.main()
