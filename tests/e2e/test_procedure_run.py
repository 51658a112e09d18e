"""One short reaction-time run in the real program, started and answered as a user would."""

import json
import time
import unittest

import harness
import procedure_support as ps

TRIALS = 4
PARAMS = {"trials": TRIALS, "practice_trials": 0, "catch_ratio": 0,
          "foreperiod": {"dist": "uniform", "min_ms": 300, "max_ms": 600}, "max_rt_ms": 3000, "min_rt_ms": 100}


class ProcedureRunTest(ps.DriverTest):
    def test_a_short_central_run_is_stored_as_completed_with_its_hits(self):
        driver = self.driver
        driver.wait_page()
        ps.prepare(driver, "Short central", PARAMS, {"practice": False})
        ps.start_through_ui(driver, "Byron, Ada", "Short central", readiness_yes=["Caffeine in the last hours"])
        ps.wait_instructions(driver, "Press the space bar to begin")
        ps.record_onsets(driver)
        ps.press(driver, " ")
        onsets = []
        for n in range(TRIALS):
            onset = ps.wait_onset(driver, n)
            self.assertIsNotNone(onset, "no onset for trial %d" % n)
            onsets.append(onset)
            # Well above the shortest reaction the protocol accepts, so the press is a hit.
            time.sleep(0.25)
            ps.press(driver, " ")

        session = ps.wait_session(self.home, "completed")
        ps.wait_gone(driver)
        self.assertEqual(json.loads(session["readiness_json"])["caffeine"], True)
        summary = json.loads(session["summary_json"])
        self.assertEqual((summary["test_type"], summary["trials"], summary["counts"]["hit"]), ("central_rt", TRIALS, TRIALS))

        trials = ps.trials_of(self.home, session["id"])
        self.assertEqual([t["trial_index"] for t in trials], list(range(TRIALS)))
        self.assertEqual([o["index"] for o in onsets], list(range(TRIALS)))
        for trial, onset in zip(trials, onsets):
            with self.subTest(trial=trial["trial_index"]):
                self.assertEqual(trial["outcome"], "hit")
                self.assertEqual(trial["is_catch"], 0)
                self.assertEqual(trial["response_key"], " ")
                self.assertEqual(trial["onset_ts_ms"], onset["ts"])
                # The sleep before the press sets the floor; the ceiling is the response window.
                self.assertGreater(trial["rt_ms"], 200)
                self.assertLess(trial["rt_ms"], PARAMS["max_rt_ms"])
                extra = json.loads(trial["extra_json"])
                self.assertTrue(300 <= extra["foreperiod_ms"] <= 600, extra)


if __name__ == "__main__":
    unittest.main()
