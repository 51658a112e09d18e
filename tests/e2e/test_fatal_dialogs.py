"""The two start-up dialogs: found by title, dismissed either way, status 1."""

import os
import unittest

import harness

UNUSABLE = "Tessellane data unavailable"
OPEN_FAILURE = "Tessellane could not open its data file"


def pointer_to_missing_folder(home):
    os.makedirs(home.app_config)
    with open(os.path.join(home.app_config, "data_location"), "w") as f:
        f.write("  " + os.path.join(home.root, "unplugged-drive", "data") + "\n")


def pointer_to_folder_without_data_file(home):
    folder = os.path.join(home.root, "empty-folder")
    os.makedirs(folder)
    os.makedirs(home.app_config)
    with open(os.path.join(home.app_config, "data_location"), "w") as f:
        f.write(folder)


def data_file_that_is_not_a_database(home):
    os.makedirs(home.app_data)
    with open(os.path.join(home.app_data, "tessellane.db"), "wb") as f:
        f.write(b"this is not a database file, only text " * 100)


CASES = [
    ("missing custom folder", pointer_to_missing_folder, UNUSABLE),
    ("custom folder without a data file", pointer_to_folder_without_data_file, UNUSABLE),
    ("data file that is not a database", data_file_that_is_not_a_database, OPEN_FAILURE),
]


# Each call races a timer in the page: an answer within the wait is a fault. The wait is long
# against an answer, which comes in milliseconds; a loaded machine can only make it pass.
RACE = """
var done = arguments[arguments.length - 1];
var calls = arguments[0];
Promise.all(calls.map(function (c) {
  return Promise.race([
    window.__TESSELLANE__.invoke(c[0], c[1]).then(
      function (v) { return c[0] + ' answered ' + JSON.stringify(v); },
      function (e) { return c[0] + ' refused ' + JSON.stringify(e); }),
    new Promise(function (resolve) { setTimeout(function () { resolve('unanswered'); }, 5000); }),
  ]);
})).then(done);
"""


class FatalDialogTest(unittest.TestCase):
    def test_no_call_of_the_page_is_answered_while_the_dialog_is_up(self):
        with harness.Home() as home:
            pointer_to_missing_folder(home)
            written = os.path.join(home.root, "saved-behind-the-dialog.txt")
            driver = harness.WebDriver(home)
            try:
                dialog = harness.wait_window(UNUSABLE)
                driver.wait_page()
                calls = [
                    ["save_binary_file", {"path": written, "contents": [104, 105]}],
                    ["get_setting", {"key": "theme"}],
                    ["get_data_file_path", {}],
                    ["plugin:app|version", {}],
                ]
                self.assertEqual(driver.execute_async(RACE, calls), ["unanswered"] * len(calls))
                harness.press_ok(dialog)
                harness.wait_for(lambda: not harness.program_pids(home), harness.LIMIT, "the program to end")
                # Held calls die with the process; none ran on the way out.
                self.assertFalse(os.path.exists(written))
                self.assertFalse(os.path.exists(os.path.join(home.app_data, "tessellane.db")))
            finally:
                driver.close()

    def test_dialogs(self):
        for name, arrange, title in CASES:
            for dismiss in ("ok", "close"):
                with self.subTest(case=name, dismiss=dismiss), harness.Home() as home:
                    arrange(home)
                    process = harness.start(home)
                    try:
                        dialog = harness.wait_window(title)
                        if dismiss == "ok":
                            harness.press_ok(dialog)
                        else:
                            harness.close_window(dialog)
                        self.assertEqual(harness.finish(process), 1)
                        if title == UNUSABLE:
                            # The per-user folder must not get a fresh, empty data file.
                            self.assertFalse(os.path.exists(os.path.join(home.app_data, "tessellane.db")))
                    finally:
                        harness.stop(process)


if __name__ == "__main__":
    unittest.main()
