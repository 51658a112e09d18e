"""Trials answered before the program is killed are kept, and stored as an aborted session at
the next start."""

import json
import os
import signal
import time
import unittest

import harness
import procedure_support as ps

ANSWERED = 3
PARAMS = {"trials": 8, "practice_trials": 0, "catch_ratio": 0,
          "foreperiod": {"dist": "uniform", "min_ms": 300, "max_ms": 600}, "max_rt_ms": 3000, "min_rt_ms": 100}


def journal(home):
    rows = ps.query(home, "SELECT value_json FROM settings WHERE key = 'trial_journal'")
    return json.loads(rows[0]["value_json"]) if rows else None


class TrialJournalTest(ps.DriverTest):
    def test_trials_answered_before_a_kill_are_stored_as_aborted_at_the_next_start(self):
        driver = self.driver
        driver.wait_page()
        ps.prepare(driver, "Journalled", PARAMS, {"practice": False, "fullscreen": False})
        ps.start_through_ui(driver, "Byron, Ada", "Journalled")
        ps.wait_instructions(driver, "Press the space bar to begin")
        ps.record_onsets(driver)
        ps.press(driver, " ")
        for n in range(ANSWERED):
            self.assertIsNotNone(ps.wait_onset(driver, n), "no onset for trial %d" % n)
            time.sleep(0.25)
            ps.press(driver, " ")

        def journalled():
            j = journal(self.home)
            entries = list((j or {}).get("sessions", {}).items())
            return entries[0] if len(entries) == 1 and len(entries[0][1]["trials"]) == ANSWERED else None
        session_id, _ = harness.wait_for(journalled, harness.LIMIT, "%d journalled trials" % ANSWERED)

        pids = harness.program_pids(self.home)
        self.assertTrue(pids)
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        harness.wait_for(lambda: not harness.program_pids(self.home), harness.LIMIT, "the killed program to be gone")
        driver.close()
        self.assertEqual(ps.query(self.home, "SELECT status FROM sessions"), [{"status": "in_progress"}])
        self.assertEqual(ps.query(self.home, "SELECT COUNT(*) AS n FROM trials"), [{"n": 0}])

        self.driver = driver = harness.WebDriver(self.home)
        driver.wait_page()
        item = "//*[@role='dialog'][.//*[normalize-space()='Interrupted tests']]//li[@data-session='%s']" % session_id
        self.assertIn("%d trials kept" % ANSWERED, driver.text_of(item))
        ps.click(driver, item + "//button[normalize-space()='Store as aborted']")

        session = ps.wait_session(self.home, "aborted")
        self.assertEqual(session["id"], session_id)
        trials = ps.trials_of(self.home, session_id)
        self.assertEqual([t["trial_index"] for t in trials], list(range(ANSWERED)))
        for trial in trials:
            with self.subTest(trial=trial["trial_index"]):
                self.assertEqual((trial["outcome"], trial["response_key"]), ("hit", " "))
                self.assertGreater(trial["rt_ms"], 200)
        self.assertEqual(json.loads(session["summary_json"])["counts"]["hit"], ANSWERED)
        harness.wait_for(lambda: journal(self.home) is None and ps.query(
            self.home, "SELECT value_json FROM settings WHERE key = 'trial_journal'") == [{"value_json": "null"}],
            30, "the journal to be emptied")


if __name__ == "__main__":
    unittest.main()
