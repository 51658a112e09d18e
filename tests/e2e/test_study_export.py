"""Whole-study exports in the real program: built and handed over by the page's study worker."""

import csv
import io
import json
import os
import unittest

import harness

# The bridge is frozen, so the page's messages are heard one step below it, at the channel: every
# command the page's thread sends is noted, and the save dialog is answered with a path.
LISTEN = """
window.__sent = [];
window.__savePath = null;
var proto = Object.getPrototypeOf(window.webkit.messageHandlers.tessellane), post = proto.postMessage;
proto.postMessage = function (message) {
  var cmd = typeof message === 'string' ? JSON.parse(message).cmd : null;
  window.__sent.push(cmd);
  if (cmd === 'plugin:dialog|save') return Promise.resolve(JSON.stringify({ok: true, value: window.__savePath}));
  return post.call(this, message);
};
"""

BOX = "//*[@aria-label='Study export']"
NAV = "//nav[@aria-label='Main']//button[contains(., '%s')]"
TRIALS = 4


def add_sessions(driver, patient, count, snapshot_note=""):
    protocol = driver.invoke("list_protocols", {"includeArchived": False})["ok"][0]
    for n in range(count):
        snapshot = {"name": "Central RT", "test_type": "central_rt", "note": snapshot_note}
        session = driver.invoke("create_session", {"input": {
            "patient_id": patient["id"], "protocol_id": protocol["id"], "protocol_snapshot_json": json.dumps(snapshot),
            "test_type": "central_rt", "session_label": "pre", "rng_seed": n, "calibration_json": "{}",
            "environment_json": None, "readiness_json": None}})["ok"]
        trials = [{"id": None, "session_id": session["id"], "trial_index": k, "is_catch": False, "stim_json": "{}",
                   "onset_ts_ms": 1000.0 * k, "response_key": " ", "rt_ms": 300.0 + k, "outcome": "hit",
                   "frame_drops": 0, "extra_json": None} for k in range(TRIALS)]
        done = driver.invoke("complete_session", {"sessionId": session["id"], "trials": trials,
                                                  "summaryJson": json.dumps({"trials": TRIALS}), "status": "completed"})
        assert "ok" in done, done


class StudyExportTest(harness.SharedPageTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.patient = cls.driver.invoke("create_patient", {"input": {"first_name": "Zoé", "last_name": "Müller",
                                                                      "external_id": "MRN-7"}})["ok"]

    def export(self, button, name):
        """Presses one of the box's buttons; the file written and the commands the page's thread sent meanwhile."""
        # The page reads its lists at start.
        self.driver.reload()
        self.driver.execute(LISTEN)
        path = os.path.join(self.home.root, name)
        self.driver.execute("window.__savePath = arguments[0];", path)
        self.driver.click(NAV % "Sessions")
        self.driver.click(BOX + "//button[normalize-space(.)='%s']" % button)
        self.driver.wait_find(BOX + "//*[contains(@class, 'success-text') and contains(., '%s')]" % path)
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        return text, self.driver.execute("return window.__sent;")

    def test_the_trials_are_read_and_the_file_sent_off_the_pages_thread(self):
        add_sessions(self.driver, self.patient, 3)
        text, sent = self.export("Trials CSV", "trials.csv")
        rows = list(csv.reader(io.StringIO(text)))
        sessions = len(self.driver.invoke("list_all_sessions", {})["ok"])
        self.assertEqual(len(rows), 1 + sessions * TRIALS)
        self.assertEqual({r[rows[0].index("external_id")] for r in rows[1:]}, {"MRN-7"})
        self.assertEqual([r[rows[0].index("rt_ms")] for r in rows[1:]].count("300"), sessions)
        # The worker read the trials and posted the file; the page's thread only asked for a path.
        self.assertNotIn("get_session_with_trials", sent)
        self.assertNotIn("save_binary_file", sent)
        self.assertIn("plugin:dialog|save", sent)

    def test_a_list_too_large_for_a_message_is_read_by_the_worker(self):
        # Snapshots heavy enough that the list is kept for fetching rather than sent in the message.
        add_sessions(self.driver, self.patient, 60, "ü ß € 𝄞 " * 9000)
        text, sent = self.export("Session summary CSV", "sessions.csv")
        rows = list(csv.reader(io.StringIO(text)))
        self.assertEqual(len(rows), 1 + len(self.driver.invoke("list_all_sessions", {})["ok"]))
        self.assertTrue(all(r[rows[0].index("trials")] == str(TRIALS) for r in rows[1:]))
        self.assertNotIn("save_binary_file", sent)


if __name__ == "__main__":
    unittest.main()
