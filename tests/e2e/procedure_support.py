"""Running a test procedure in the real program: setup through the page's calls, the start
through its interface, key presses through WebDriver, and reading the data file back."""

import contextlib
import json
import os
import subprocess
import sys
import time
import unittest

import harness

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
DATA_FILE_NAME = "tessellane.db"

# A card held against the screen gives about this many CSS pixels per millimetre on a
# 96 dpi screen; only the sizes in degrees depend on it.
CALIBRATION = {"px_per_mm": 3.78, "viewing_distance_mm": 570, "method": "card",
               "calibrated_at": "2024-01-01T00:00:00.000Z"}


class DriverTest(unittest.TestCase):
    """A test with a home of its own and a WebDriver session on the program."""

    def setUp(self):
        self.home = harness.Home()
        self.driver = harness.WebDriver(self.home)

    def tearDown(self):
        self.driver.close()
        self.home.__exit__(None, None, None)


def data_file(home):
    return os.path.join(home.app_data, DATA_FILE_NAME)


def query(home, sql):
    """Rows of one query on the data file, read with the sqlite3 program."""
    result = subprocess.run(["sqlite3", "-readonly", "-json", data_file(home), sql],
                            capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise AssertionError("sqlite3: " + result.stderr)
    return json.loads(result.stdout) if result.stdout.strip() else []


def ok(answer):
    if "ok" not in answer:
        raise AssertionError("the call was refused: %r" % (answer,))
    return answer["ok"]


def prepare(driver, protocol_name, params, test_defaults=None):
    """Stores the calibration, the defaults and a protocol (none when `params` is None: a
    built-in is used), creates a patient, then reloads the page so that it reads the settings as
    at a start. Returns (patient, protocol)."""
    ok(driver.invoke("set_setting", {"key": "calibration", "valueJson": json.dumps(CALIBRATION)}))
    if test_defaults is not None:
        ok(driver.invoke("set_setting", {"key": "test_defaults", "valueJson": json.dumps(test_defaults)}))
    protocol = None if params is None else ok(driver.invoke("save_protocol", {"id": None, "input": {
        "name": protocol_name, "test_type": "central_rt", "params_json": json.dumps(params)}}))
    patient = ok(driver.invoke("create_patient", {"input": {"first_name": "Ada", "last_name": "Byron"}}))
    driver._request("POST", driver.url + "/refresh", {})
    driver.wait_page()
    return patient, protocol


def find(driver, xpath, timeout=harness.LIMIT):
    def look():
        try:
            return driver._request("POST", driver.url + "/element", {"using": "xpath", "value": xpath})[ELEMENT]
        except AssertionError:
            return None
    return harness.wait_for(look, timeout, "an element at " + xpath)


def click(driver, xpath, timeout=harness.LIMIT):
    def attempt():
        element = find(driver, xpath, timeout)
        try:
            driver._request("POST", driver.url + "/element/%s/click" % element, {})
            return True
        except AssertionError as error:
            # Redrawn between the look-up and the click: look it up again.
            if "stale element reference" in str(error):
                return False
            # Below the fold of a scrolled dialog: bring it into view, then click again.
            if "element not interactable" in str(error):
                driver.execute("arguments[0].scrollIntoView({block: 'center'});", {ELEMENT: element})
                return False
            raise
    harness.wait_for(attempt, timeout, "a lasting element at " + xpath)


def press(driver, key):
    """A real key press and release, as the user's keyboard makes it."""
    driver._request("POST", driver.url + "/actions", {"actions": [{
        "type": "key", "id": "keyboard",
        "actions": [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}]})


def choose(driver, select_label, option_text):
    click(driver, "//button[starts-with(@aria-label, '%s:')]" % select_label)
    click(driver, "//li[@role='option'][contains(., '%s')]" % option_text)


READINESS = ["Slept well last night", "Glasses or other correction worn", "Medication in the last hours",
             "Alcohol in the last hours", "Caffeine in the last hours"]


def answer(driver, group, option):
    click(driver, "//*[@role='radiogroup'][@aria-label='%s']//button[@role='radio'][normalize-space()='%s']" % (group, option))


def start_through_ui(driver, patient_label, protocol_name, readiness_yes=(), eye=None):
    """Quick start on the dashboard, then the start dialog: the eye, every readiness item
    ("Yes" for those named, "No" for the others, fatigue 1), then Begin test."""
    choose(driver, "Patient", patient_label)
    choose(driver, "Protocol", protocol_name)
    click(driver, "//button[normalize-space()='Start test']")
    find(driver, "//*[@role='dialog'][.//*[normalize-space()='Start a test']]")
    if eye is not None:
        answer(driver, "Eye tested", eye)
    for item in READINESS:
        answer(driver, item, "Yes" if item in readiness_yes else "No")
    answer(driver, "Fatigue", "1")
    click(driver, "//button[normalize-space()='Begin test']")


def wait_instructions(driver, text, timeout=harness.LIMIT):
    harness.wait_for(lambda: driver.execute(
        "var e = document.querySelector('.test-instructions');"
        "return !!e && e.textContent.indexOf(arguments[0]) >= 0;", text), timeout, "the instructions " + text)


RECORD_ONSETS = """
    window.__e2eOnsets = [];
    window.addEventListener('tessellane:onset', function (e) { window.__e2eOnsets.push(e.detail); });
"""

WAIT_ONSET = """
    var n = arguments[0], done = arguments[arguments.length - 1];
    var deadline = performance.now() + arguments[1];
    (function check() {
      if (window.__e2eOnsets.length > n) done(window.__e2eOnsets[n]);
      else if (performance.now() > deadline) done(null);
      else setTimeout(check, 5);
    })();
"""


def record_onsets(driver):
    driver.execute(RECORD_ONSETS)


def wait_onset(driver, n, timeout=harness.LIMIT):
    """The n-th onset the page announced (from 0), or None when none came in time."""
    deadline = time.monotonic() + timeout
    while True:
        # Asked in turns, so that a late onset is looked for again rather than a call left hanging.
        onset = driver.execute_async(WAIT_ONSET, n, 20000)
        if onset is not None or time.monotonic() > deadline:
            return onset


def begin_run(driver, patient_label, protocol_name, **start):
    """Starts a protocol through the start dialog and passes its instructions with the space bar."""
    start_through_ui(driver, patient_label, protocol_name, **start)
    wait_instructions(driver, "Press the space bar to begin")
    record_onsets(driver)
    press(driver, " ")


def answer_onset(driver, n):
    """Waits for the n-th onset and answers it with the space bar; the onset, or None when none came."""
    onset = wait_onset(driver, n)
    if onset is not None:
        # Well above the shortest reaction a protocol accepts, so the press is a hit.
        time.sleep(0.25)
        press(driver, " ")
    return onset


def journal(home):
    """The trial journal the page keeps in the settings, or None."""
    rows = query(home, "SELECT value_json FROM settings WHERE key = 'trial_journal'")
    return json.loads(rows[0]["value_json"]) if rows else None


def answer_journalled(test, driver, home, protocol_name, params, answered):
    """Runs a new protocol, answers `answered` trials and waits until the journal holds them;
    the session's id."""
    driver.wait_page()
    prepare(driver, protocol_name, params, {"practice": False, "fullscreen": False})
    begin_run(driver, "Byron, Ada", protocol_name)
    for n in range(answered):
        test.assertIsNotNone(answer_onset(driver, n), "no onset for trial %d" % n)
    return wait_journalled(home, answered)[0]


def wait_journalled(home, trials, timeout=harness.LIMIT):
    """The journal's one session, as (id, entry), once it holds that many trials."""
    def look():
        sessions = list((journal(home) or {}).get("sessions", {}).items())
        return sessions[0] if len(sessions) == 1 and len(sessions[0][1]["trials"]) == trials else None
    return harness.wait_for(look, timeout, "%d journalled trials" % trials)


def wait_session(home, status, timeout=harness.LIMIT):
    """The one session of the data file once it has the given status."""
    def look():
        rows = query(home, "SELECT id, status, summary_json, readiness_json, environment_json FROM sessions")
        return rows[0] if len(rows) == 1 and rows[0]["status"] == status else None
    return harness.wait_for(look, timeout, "a session with status " + status)


def trials_of(home, session_id):
    return query(home, "SELECT trial_index, is_catch, onset_ts_ms, response_key, rt_ms, outcome, frame_drops, "
                       "extra_json FROM trials WHERE session_id = '%s' ORDER BY trial_index" % session_id.replace("'", "''"))


def wait_gone(driver, timeout=harness.LIMIT):
    """Until the test layer has left the page."""
    harness.wait_for(lambda: driver.execute("return !document.querySelector('.test-layer');"), timeout,
                     "the test layer to close")


# Holds the data file's write lock from another process until its input closes.
LOCKER = """
import sqlite3, sys
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("BEGIN EXCLUSIVE")
print("locked", flush=True)
sys.stdin.read()
db.execute("ROLLBACK")
"""


@contextlib.contextmanager
def data_file_locked(home):
    """Another program holds the data file's write lock for as long as the block runs."""
    locker = subprocess.Popen([sys.executable, "-c", LOCKER, data_file(home)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        if locker.stdout.readline().strip() != "locked":
            raise AssertionError("the other program could not lock the data file")
        yield
    finally:
        locker.stdin.close()
        locker.wait(30)
