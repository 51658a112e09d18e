"""The page's session list read from a reply too large for the script message, in the real program."""

import json
import unittest

import harness

SESSIONS = 60
# Protocol snapshots heavy enough that the list is kept for fetching, with text that JSON must
# escape and text of several bytes a character in UTF-8.
PARAMS = {"note": 'Zeile "eins"\\ zwei\n\tü ß € 𝄞 \u2028 ' * 2000}

RAW = """
var done = arguments[arguments.length - 1];
window.__TESSELLANE__.invokeRaw('list_all_sessions', {}).then(
  function (a) { done({url: typeof a.url}); }, function (e) { done({error: String(e)}); });
"""

COUNT = "//*[@data-testid='stat-sessions']//*[contains(@class, 'stat-value')]"


class SessionListTest(harness.SharedPageTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        patient = cls.driver.invoke("create_patient", {"input": {"first_name": "Zoé", "last_name": "Müller"}})["ok"]
        for n in range(SESSIONS):
            snapshot = {"name": "Protokoll Nr. %02d «ü»" % n, "test_type": "central_rt", "params": PARAMS}
            created = cls.driver.invoke("create_session", {"input": {
                "patient_id": patient["id"], "protocol_id": None, "protocol_snapshot_json": json.dumps(snapshot),
                "test_type": "central_rt", "session_label": "pre", "rng_seed": n, "calibration_json": "{}",
                "environment_json": None, "readiness_json": None}})
            assert "ok" in created, created
            # Stored, not left in progress: the start would offer sessions in progress for recovery.
            stored = cls.driver.invoke("complete_session", {"sessionId": created["ok"]["id"], "trials": [],
                                                            "summaryJson": "{}", "status": "aborted"})
            assert "ok" in stored, stored
        # The page fetches its lists at start.
        cls.driver.reload()

    def test_a_list_kept_for_fetching_reaches_the_page_whole(self):
        self.assertEqual(self.driver.execute_async(RAW), {"url": "string"})
        harness.wait_for(lambda: self.driver.text_of(COUNT) == str(SESSIONS), harness.LIMIT, "the session count")
        self.driver.click("//nav[@aria-label='Main']//button[contains(., 'Sessions')]")
        self.driver.type_into("//input[@aria-label='Search sessions']", "protokoll nr. 17 u")
        harness.wait_for(lambda: self.driver.text_of("//*[contains(@class, 'list-count')]") == "1 of %d sessions" % SESSIONS,
                         30, "one session found")
        self.driver.wait_find("//table[@aria-label='Sessions']//tr[contains(., 'Müller, Zoé')]")


if __name__ == "__main__":
    unittest.main()
