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


journal = ps.journal



PAUSED = "//*[@role='alertdialog'][@aria-label='The test is paused']"


def dialog_item(session_id):
    return "//*[@role='dialog'][.//*[normalize-space()='Interrupted tests']]//li[@data-session='%s']" % session_id


class TrialJournalTest(ps.DriverTest):
    def answer_and_kill(self, answered):
        """Starts a run, answers `answered` trials, waits until the journal holds them, kills the
        program and starts it again. Returns the session's id."""
        driver = self.driver
        session_id = ps.answer_journalled(self, driver, self.home, "Journalled", PARAMS, answered)

        pids = harness.program_pids(self.home)
        self.assertTrue(pids)
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        harness.wait_for(lambda: not harness.program_pids(self.home), harness.LIMIT, "the killed program to be gone")
        driver.close()
        self.assertEqual(ps.query(self.home, "SELECT status FROM sessions"), [{"status": "in_progress"}])
        self.assertEqual(ps.query(self.home, "SELECT COUNT(*) AS n FROM trials"), [{"n": 0}])
        self.driver = harness.WebDriver(self.home)
        self.driver.wait_page()
        return session_id

    def test_trials_answered_before_a_kill_are_stored_as_aborted_at_the_next_start(self):
        session_id = self.answer_and_kill(ANSWERED)
        driver = self.driver
        item = dialog_item(session_id)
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

    def test_a_run_killed_in_a_pause_is_stored_with_its_pauses_timing_and_how_it_was_recovered(self):
        driver = self.driver
        driver.wait_page()
        ps.prepare(driver, "Journalled", PARAMS, {"practice": False, "fullscreen": False})
        ps.begin_run(driver, "Byron, Ada", "Journalled")
        for n in range(2):
            self.assertIsNotNone(ps.answer_onset(driver, n), "no onset for trial %d" % n)
        ps.wait_journalled(self.home, 2)

        def run_kept(test):
            entries = list((journal(self.home) or {}).get("sessions", {}).values())
            return entries[0] if entries and test(entries[0].get("run")) else None
        # A pause the examiner goes on from, then an answer: the journal keeps the ended pause.
        ps.press(driver, "\ue00c")  # Escape
        harness.wait_for(lambda: "Escape was pressed" in driver.text_of(PAUSED), harness.LIMIT, "the pause")
        ps.press(driver, "\ue007")  # Enter goes on
        driver.wait_gone(PAUSED)
        shown = driver.execute("return window.__e2eOnsets.length;")
        self.assertIsNotNone(ps.answer_onset(driver, shown), "no onset after the pause")
        harness.wait_for(lambda: run_kept(lambda r: r and len(r["interruptions"]) == 1 and r["timing"]["onsets"] == 3),
                         harness.LIMIT, "the ended pause and the timing in the journal")
        # Cut off in a second pause: the journal holds it as the pause under way.
        ps.press(driver, "\ue00c")
        harness.wait_for(lambda: "Escape was pressed" in driver.text_of(PAUSED), harness.LIMIT, "the second pause")
        entry = harness.wait_for(lambda: run_kept(lambda r: r and r["paused"] is not None), harness.LIMIT, "the pause under way in the journal")
        session_id = next(iter(journal(self.home)["sessions"]))

        for pid in harness.program_pids(self.home):
            os.kill(pid, signal.SIGKILL)
        harness.wait_for(lambda: not harness.program_pids(self.home), harness.LIMIT, "the killed program to be gone")
        driver.close()
        self.driver = driver = harness.WebDriver(self.home)
        driver.wait_page()
        ps.click(driver, dialog_item(session_id) + "//button[normalize-space()='Store as aborted']")

        summary = json.loads(ps.wait_session(self.home, "aborted")["summary_json"])
        pauses = summary["interruptions"]
        self.assertEqual([(i["kind"], i["outcome"]) for i in pauses], [("escape", "went_on"), ("escape", "stopped")])
        self.assertGreater(pauses[0]["duration_ms"], 0)
        self.assertIsNone(pauses[1]["duration_ms"])
        self.assertEqual(pauses[1]["stop_reason"], "The run was cut off during this pause.")
        self.assertEqual((summary["timing"]["recorded"], summary["timing"]["onsets"]), (True, 3))
        recovered = summary["recovered"]
        self.assertEqual((recovered["found"], recovered["conditions_kept"], recovered["last_kept_at"]),
                         ("start-up dialog", True, entry["saved_at"]))
        self.assertGreater(recovered["stored_at"], recovered["last_kept_at"])
        # The session's page reads the run as recovered, with both pauses.
        harness.wait_for(lambda: driver.execute("return !!document.querySelector('[data-testid=run-recovered]');"), harness.LIMIT,
                         "the session's run conditions")
        self.assertIn("paused 2 times for at least", driver.text_of("//*[@data-testid='run-interruptions']"))

    def test_a_settings_reset_keeps_the_trials_waiting_for_the_next_start(self):
        session_id = self.answer_and_kill(ANSWERED)
        driver = self.driver
        self.assertIn("%d trials kept" % ANSWERED, driver.text_of(dialog_item(session_id)))
        ps.click(driver, "//button[normalize-space()='Decide at the next start']")
        ps.click(driver, "//nav[@aria-label='Main']//button[contains(normalize-space(), 'Settings')]")
        ps.click(driver, "//button[normalize-space()='Reset all settings']")
        confirm = "//*[@role='dialog'][.//*[normalize-space()='Reset all settings?']]"
        self.assertIn("The %d answered trials kept from an interrupted test stay: they are written back at once." % ANSWERED,
                      driver.text_of(confirm))
        ps.click(driver, confirm + "//button[normalize-space()='Reset']")
        driver.wait_gone(confirm)
        # Every other setting is gone; the journal is back with all its trials.
        harness.wait_for(lambda: ps.query(self.home, "SELECT key FROM settings") == [{"key": "trial_journal"}], harness.LIMIT,
                         "only the journal left in the settings")
        self.assertEqual([t["trial_index"] for t in journal(self.home)["sessions"][session_id]["trials"]], list(range(ANSWERED)))

        driver.reload()
        driver.wait_page()
        self.assertIn("%d trials kept" % ANSWERED, driver.text_of(dialog_item(session_id)))
        ps.click(driver, dialog_item(session_id) + "//button[normalize-space()='Store as aborted']")
        session = ps.wait_session(self.home, "aborted")
        self.assertEqual([t["trial_index"] for t in ps.trials_of(self.home, session["id"])], list(range(ANSWERED)))

    def test_a_journal_the_data_file_refuses_pauses_the_run_and_catches_up_by_itself(self):
        driver = self.driver
        driver.wait_page()
        ps.prepare(driver, "Journalled", PARAMS, {"practice": False, "fullscreen": False})
        ps.begin_run(driver, "Byron, Ada", "Journalled")

        def answer(n):
            self.assertIsNotNone(ps.answer_onset(driver, n), "no onset for trial %d" % n)

        def kept():
            j = journal(self.home)
            entries = list((j or {}).get("sessions", {}).values())
            return len(entries[0]["trials"]) if entries else 0
        for n in range(2):
            answer(n)
        ps.wait_journalled(self.home, 2)

        with ps.data_file_locked(self.home):
            answer(2)
            # The write of trial 2 waits for the lock: the run pauses before the next trial.
            harness.wait_for(lambda: "The program did not answer for" in driver.text_of(PAUSED), harness.LIMIT,
                             "the pause to say that the program did not answer")
            self.assertEqual(len(driver.execute("return window.__e2eOnsets;")), 3)
            self.assertEqual(kept(), 2)
            # Long enough that the write has been refused: what catches up after the lock goes is
            # the journal's own retry.
            time.sleep(7)
        # Written again without another answer.
        harness.wait_for(lambda: kept() == 3, harness.LIMIT, "the journal to catch up by itself")
        harness.wait_for(lambda: driver.execute("var e = document.querySelector('.test-pause-blocked'); return !!e && e.hidden;"),
                         harness.LIMIT, "the pause to let the examiner go on")
        ps.press(driver, "\ue007")  # Enter goes on
        driver.wait_gone(PAUSED)
        for n in range(3, 8):
            answer(n)
        session = ps.wait_session(self.home, "completed")
        self.assertEqual([t["trial_index"] for t in ps.trials_of(self.home, session["id"])], list(range(8)))
        kinds = [(i["kind"], i["outcome"]) for i in json.loads(session["summary_json"])["interruptions"]]
        self.assertEqual(kinds, [("stall", "went_on")])


if __name__ == "__main__":
    unittest.main()
