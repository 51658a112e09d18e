"""Whole-study exports in the real program: built and handed over by the page's study worker."""

import csv
import io
import json
import os
import re
import sqlite3
import sys
import time
import unittest

import harness

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import make_data_file  # noqa: E402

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


class StreamedStudyExportTest(harness.SharedPageTest):
    """A study large enough to watch while it is written: a clinic's data file of some years."""

    SESSIONS = 8000

    @classmethod
    def setUpClass(cls):
        cls.home = harness.Home()
        os.makedirs(cls.home.app_data)
        cls.data_file = os.path.join(cls.home.app_data, "tessellane.db")
        make_data_file.write(cls.data_file, 800, cls.SESSIONS, 30, 1)
        # Sessions left in progress would be offered first, over the page.
        with sqlite3.connect(cls.data_file) as db:
            db.execute("DELETE FROM trials WHERE session_id IN (SELECT id FROM sessions WHERE status = 'in_progress')")
            db.execute("DELETE FROM sessions WHERE status = 'in_progress'")
            cls.sessions = db.execute("SELECT count(*) FROM sessions").fetchone()[0]
        cls.driver = harness.WebDriver(cls.home)
        cls.driver.wait_page()
        cls.folder = os.path.join(cls.home.root, "exports")
        os.makedirs(cls.folder)

    def start(self, name):
        self.driver.reload()
        self.driver.execute(LISTEN)
        path = os.path.join(self.folder, name)
        self.driver.execute("window.__savePath = arguments[0];", path)
        self.driver.click(NAV % "Sessions")
        self.driver.wait_find(BOX + "//span[contains(., 'Export the %d shown sessions')]" % self.sessions)
        self.click(BOX + "//button[normalize-space(.)='Trials CSV']")
        return path

    def click(self, xpath):
        # Under a long list the box may stand below the fold, where the list's sticky head covers it.
        self.driver.execute("document.evaluate(arguments[0], document, null, 9, null).singleNodeValue"
                            ".scrollIntoView({block: 'center'});", xpath)
        self.driver.click(xpath)

    def temporary_files(self):
        return [n for n in os.listdir(self.folder) if re.fullmatch(r"\.tessellane-[0-9a-f]{16}\.tmp", n)]

    def wait_written(self):
        """Waits until a part is in the temporary file; the folder's names then."""
        def written():
            return any(os.path.getsize(os.path.join(self.folder, n)) > 0 for n in self.temporary_files())
        harness.wait_for(written, harness.LIMIT, "a part in the temporary file")
        return sorted(os.listdir(self.folder))

    def test_the_file_is_written_as_it_is_built_and_appears_whole_under_its_name(self):
        path = self.start("trials.csv")
        seen = self.wait_written()
        self.assertEqual(len(seen), 1, seen)
        self.assertEqual(os.stat(os.path.join(self.folder, seen[0])).st_mode & 0o777, 0o600)
        self.driver.wait_find(BOX + "//*[contains(@class, 'success-text') and contains(., '%s')]" % path)
        self.assertEqual(os.listdir(self.folder), ["trials.csv"])
        with open(path, encoding="utf-8", newline="") as f:
            rows = sum(1 for _ in csv.reader(f))
        with sqlite3.connect("file:%s?mode=ro" % self.data_file, uri=True) as db:
            trials = db.execute("SELECT count(*) FROM trials").fetchone()[0]
        self.assertEqual(rows, 1 + trials)
        os.remove(path)

    def test_a_cancel_or_a_reload_while_it_is_written_leaves_nothing(self):
        self.start("cancelled.csv")
        self.wait_written()
        self.click(BOX + "//button[normalize-space(.)='Cancel']")
        self.driver.wait_find(BOX + "//*[@role='status' and normalize-space(.)='The export was cancelled. No file was written.']")
        self.assertEqual(os.listdir(self.folder), [])

        self.start("reloaded.csv")
        self.wait_written()
        self.driver.reload()
        harness.wait_for(lambda: not os.listdir(self.folder), harness.LIMIT, "the temporary file removed")
        # A part the old document's worker still sends finds no save to go on.
        time.sleep(0.5)
        self.assertEqual(os.listdir(self.folder), [])


if __name__ == "__main__":
    unittest.main()
