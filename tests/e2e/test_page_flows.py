"""Whole flows of the page in the real program: what a user clicks, and what the data file holds."""

import os
import re
import subprocess
import unittest

import harness

NAV = "//nav[@aria-label='Main']//button[contains(., '%s')]"
DIALOG = "//div[@role='dialog']"
PATIENT_ROWS = "//table[@aria-label='Patients']/tbody/tr"


def field(label):
    """The input a visible label names."""
    return "//*[@id=//label[normalize-space()='%s']/@for]" % label


def button(text, within=""):
    return "%s//button[normalize-space()='%s']" % (within, text)


def sqlite(path, sql):
    result = subprocess.run(["sqlite3", path, sql], capture_output=True, text=True, timeout=10)
    if result.returncode != 0:
        raise AssertionError("sqlite3 failed: " + result.stderr)
    return result.stdout.strip()


def store_completed_session(driver, patient_input, label="pre"):
    """A patient and a completed session of theirs with one trial, made through the page's calls."""
    patient = driver.invoke("create_patient", {"input": patient_input})["ok"]
    protocol = driver.invoke("list_protocols", {"includeArchived": False})["ok"][0]
    session = driver.invoke("create_session", {"input": {
        "patient_id": patient["id"], "protocol_id": protocol["id"],
        "protocol_snapshot_json": protocol["params_json"], "test_type": protocol["test_type"],
        "session_label": label, "rng_seed": 7, "calibration_json": "{}", "environment_json": None,
        "readiness_json": None}})["ok"]
    trial = {"id": None, "session_id": session["id"], "trial_index": 0, "is_catch": False,
             "stim_json": "{}", "onset_ts_ms": 1000.0, "response_key": " ", "rt_ms": 300.5,
             "outcome": "hit", "frame_drops": 0, "extra_json": None}
    done = driver.invoke("complete_session", {"sessionId": session["id"], "trials": [trial],
                                              "summaryJson": "{}", "status": "completed"})
    if "ok" not in done:
        raise AssertionError("the session was not completed: %r" % (done,))
    return done["ok"]


class Session:
    """One run of the program under WebDriver, ended (and waited for) on leaving."""

    def __init__(self, home):
        self.home = home

    def __enter__(self):
        self.driver = harness.WebDriver(self.home)
        try:
            self.driver.wait_page()
        except BaseException:
            self.__exit__()
            raise
        return self.driver

    def __exit__(self, *exc):
        # The program is ended as a user ends it, by closing its window. Deleting the WebDriver
        # session does not close the window (the driver answers "no such window") and leaves the
        # end to the driver killing the process, which now and then does not happen.
        for window in harness.find_windows("Tessellane"):
            harness.close_window(window)
        # The next run must start a program of its own, not hand over to this one.
        ended = harness.poll(lambda: not harness.program_pids(self.home), 20)
        stuck = {pid: harness.threads_of(pid) for pid in harness.program_pids(self.home)}
        for pid in stuck:
            os.kill(pid, 9)
        self.driver.close()
        if not ended:
            raise AssertionError("the program did not end after its window was closed: %s" % stuck)


def listed_names(driver):
    """The name column of the patient list, as shown."""
    def read():
        try:
            cells = driver.find_all(PATIENT_ROWS + "/td[1]")
            return None if cells is None else (sorted(driver.element_text(cell).strip() for cell in cells),)
        except AssertionError as error:
            if "stale element reference" in str(error):
                return None
            raise
    return harness.wait_for(read, harness.LIMIT, "the patient list to hold still")[0]


def show_patients(driver):
    driver.click(NAV % "Dashboard")
    driver.click(NAV % "Patients")
    driver.wait_find("//h1[normalize-space()='Patients']")


class PageFlowTest(unittest.TestCase):
    def setUp(self):
        self.home = harness.Home()
        self.addCleanup(self.home.__exit__, None, None, None)

    def create_through_form(self, driver, first, last, external_id):
        driver.click(button("New patient"))
        driver.wait_find(DIALOG)
        driver.type_into(field("First name"), first)
        driver.type_into(field("Last name"), last)
        driver.type_into(field("External ID"), external_id)
        driver.click(button("Create patient", DIALOG))
        driver.wait_gone(DIALOG)

    def test_patient_created_in_the_form_is_listed_after_a_restart(self):
        with Session(self.home) as driver:
            driver.click(NAV % "Patients")
            driver.wait_find("//*[normalize-space()='No patients yet']")
            # A form without a name stays open and says why.
            driver.click(button("New patient"))
            driver.click(button("Create patient", DIALOG))
            # What could not be done and why; the native text stays behind "Details".
            self.assertEqual(driver.text_of(DIALOG + "//*[@role='alert']"),
                             "The patient could not be saved. A patient needs a first name or a last name. Details")
            driver.click(button("Cancel", DIALOG))
            driver.wait_gone(DIALOG)

            self.create_through_form(driver, "Grace", "Hopper", "MRN-0042")
            harness.wait_for(lambda: driver.find_all(PATIENT_ROWS), harness.LIMIT, "the new patient's row")
            self.assertEqual(listed_names(driver), ["Hopper, Grace"])
            self.assertIn("MRN-0042", driver.text_of(PATIENT_ROWS))

        with Session(self.home) as driver:
            driver.click(NAV % "Patients")
            harness.wait_for(lambda: driver.find_all(PATIENT_ROWS), harness.LIMIT, "the patient's row after the restart")
            self.assertEqual(listed_names(driver), ["Hopper, Grace"])

        data_file = os.path.join(self.home.app_data, "tessellane.db")
        self.assertEqual(sqlite(data_file, "SELECT first_name || '|' || last_name || '|' || external_id FROM patients;"),
                         "Grace|Hopper|MRN-0042")

    def test_backup_erase_restore_brings_the_data_back(self):
        backup = os.path.join(self.home.root, "backup.db")
        data_file = os.path.join(self.home.app_data, "tessellane.db")
        with Session(self.home) as driver:
            for first, last in [("Ada", "Byron"), ("Alan", "Turing")]:
                created = driver.invoke("create_patient", {"input": {"first_name": first, "last_name": last}})
                self.assertIn("ok", created, created)
            self.assertEqual(driver.invoke("set_setting", {"key": "e2e.marker", "valueJson": '"kept"'}), {"ok": None})

            # The Data view's buttons open native file dialogs, which WebDriver cannot drive;
            # backup and restore are therefore called through the page's bridge with the paths
            # a user would have picked.
            self.assertEqual(driver.invoke("backup_database", {"dest": backup}), {"ok": None})
            self.assertEqual(sqlite(backup, "SELECT count(*) FROM patients;"), "2")

            # A wrong phrase erases nothing.
            self.assertEqual(driver.invoke("erase_all_data", {"confirmation": "erase"}),
                             {"error": "confirmation phrase did not match"})
            self.assertEqual(len(driver.invoke("list_patients", {"includeArchived": True})["ok"]), 2)

            # Erasing needs no dialog: through the Data view as a user would.
            driver.click(NAV % "Data")
            driver.click(button("Erase all data…"))
            driver.type_into(field("Type ERASE to confirm"), "ERASE")
            driver.click(button("Erase everything", DIALOG))
            driver.wait_find("//*[@role='status'][starts-with(normalize-space(), 'All data was erased.')]")
            notice = driver.text_of("//*[@role='status'][starts-with(normalize-space(), 'All data was erased.')]")
            self.assertEqual(driver.invoke("list_patients", {"includeArchived": True}), {"ok": []})
            show_patients(driver)
            driver.wait_find("//*[normalize-space()='No patients yet']")
            self.assertEqual(sqlite(data_file, "SELECT count(*) FROM patients;"), "0")
            safety = [n for n in os.listdir(self.home.app_data) if n.startswith("tessellane-before-erase-")]
            self.assertEqual(len(safety), 1, os.listdir(self.home.app_data))
            # The notice names the copy the erase left, where it is: by its exact name, or by the
            # span of seconds in which the program took its time when the erase crossed a second.
            prefix = os.path.join(self.home.app_data, "tessellane-before-erase-")
            span = re.search(re.escape(prefix) + r"([\d_-]+)\.db(?: \(or the copy of that name with a time up to ([\d_-]+)\))?", notice)
            self.assertIsNotNone(span, notice)
            stamp = safety[0][len("tessellane-before-erase-"):-len(".db")]
            self.assertTrue(span.group(1) <= stamp <= (span.group(2) or span.group(1)), (notice, safety))
            self.assertEqual(sqlite(os.path.join(self.home.app_data, safety[0]), "SELECT count(*) FROM patients;"), "2")

            self.assertEqual(driver.invoke("describe_backup", {"src": backup})["ok"]["patients"], 2)
            self.assertEqual(driver.invoke("restore_database", {"src": backup}), {"ok": None})
            # Called past the page, the restore is news to it: it learns of it as at a start.
            driver.reload()
            show_patients(driver)
            harness.wait_for(lambda: len(driver.find_all(PATIENT_ROWS) or []) == 2, harness.LIMIT, "the restored patients")
            self.assertEqual(listed_names(driver), ["Byron, Ada", "Turing, Alan"])
            self.assertEqual(driver.invoke("get_setting", {"key": "e2e.marker"}), {"ok": '"kept"'})

        self.assertEqual(sqlite(data_file, "SELECT first_name || ' ' || last_name FROM patients ORDER BY last_name;"),
                         "Ada Byron\nAlan Turing")
        self.assertEqual(sqlite(data_file, "SELECT value_json FROM settings WHERE key = 'e2e.marker';"), '"kept"')
        self.assertEqual(sqlite(data_file, "PRAGMA integrity_check;"), "ok")

    def test_a_copy_run_from_the_build_folder_says_it_cannot_update_itself(self):
        with Session(self.home) as driver:
            driver.click(NAV % "About")
            driver.click(button("Check for updates"))
            alert = driver.text_of("//*[@role='alert'][contains(., 'update')]")
            self.assertIn("Could not check for updates.", alert)
            self.assertIn("cannot update itself", alert)
            self.assertIn(os.path.realpath(harness.PROGRAM), alert)


if __name__ == "__main__":
    unittest.main()
