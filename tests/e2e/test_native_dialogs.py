"""The Data view's and the exports' native file dialogs, answered as a user would, by keyboard."""

import os
import stat
import subprocess
import unittest

import harness
from test_page_flows import DIALOG, NAV, Session, button, sqlite, store_completed_session


def focus(window, title):
    harness.wait_for(lambda: subprocess.run(["xdotool", "windowfocus", "--sync", window], capture_output=True,
                                            timeout=10).returncode == 0 and harness.focused_window() == int(window),
                     20, "the focus on the dialog " + title)


def press_return_until_closed(window, title):
    # A first Return may only take the location field's completion; press again while the dialog stays.
    for _ in range(5):
        if not harness.find_windows(title):
            return
        focus(window, title)
        subprocess.run(["xdotool", "key", "Return"], timeout=10, check=True)
        if harness.poll(lambda: not harness.find_windows(title), 4):
            return
    raise AssertionError("the dialog " + title + " did not close")


def answer_file_dialog(title, path):
    """Types path into the file dialog titled title and accepts it."""
    window = harness.wait_window(title)
    focus(window, title)
    # Ctrl+L opens the location field in every kind of chooser; a save dialog's name field takes the path too.
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+l"], timeout=10, check=True)
    subprocess.run(["xdotool", "key", "ctrl+a"], timeout=10, check=True)
    subprocess.run(["xdotool", "type", "--delay", "20", path], timeout=60, check=True)
    press_return_until_closed(window, title)


def accept_file_dialog(title):
    """Accepts the file dialog titled title as it stands: its own folder and suggested name."""
    press_return_until_closed(harness.wait_window(title), title)


class NativeDialogTest(unittest.TestCase):
    def setUp(self):
        self.home = harness.Home()
        self.addCleanup(self.home.__exit__, None, None, None)
        # The user's documents folder, named as the desktop's user folders name it.
        self.documents = os.path.join(self.home.root, "Papers")
        os.makedirs(self.documents)
        os.makedirs(self.home.config_home, exist_ok=True)
        with open(os.path.join(self.home.config_home, "user-dirs.dirs"), "w", encoding="utf-8") as f:
            f.write('XDG_DOCUMENTS_DIR="$HOME/Papers"\n')

    def test_back_up_restore_and_move_through_the_data_views_dialogs(self):
        data_file = os.path.join(self.home.app_data, "tessellane.db")
        backup = os.path.join(self.home.root, "chosen", "kept.db")
        os.makedirs(os.path.dirname(backup))
        new_folder = os.path.join(self.home.root, "elsewhere")
        os.makedirs(new_folder)
        with Session(self.home) as driver:
            self.assertIn("ok", driver.invoke("create_patient", {"input": {"first_name": "Ada", "last_name": "Byron"}}))
            driver.click(NAV % "Data")

            # The save dialog starts in the documents folder with the suggested name: accepting it writes there.
            driver.click(button("Back up…"))
            accept_file_dialog("Back up the data file")
            notice = driver.text_of("//*[@role='status'][starts-with(normalize-space(), 'Backup written to')]")
            suggested = notice.split("Backup written to", 1)[1].strip().rstrip(".")
            self.assertRegex(os.path.basename(suggested), r"^tessellane-backup-\d{4}-\d{2}-\d{2}\.db$")
            self.assertEqual(os.path.dirname(suggested), self.documents)
            self.assertEqual(sqlite(suggested, "SELECT count(*) FROM patients;"), "1")

            driver.click(button("Back up…"))
            answer_file_dialog("Back up the data file", backup)
            driver.wait_find("//*[@role='status'][contains(., '%s')]" % backup)
            self.assertEqual(sqlite(backup, "SELECT count(*) FROM patients;"), "1")

            # The next backup starts in the folder the last one went to.
            driver.click(button("Back up…"))
            accept_file_dialog("Back up the data file")
            again = os.path.join(os.path.dirname(backup), os.path.basename(suggested))
            driver.wait_find("//*[@role='status'][contains(., '%s')]" % again)
            self.assertEqual(sqlite(again, "SELECT count(*) FROM patients;"), "1")

            self.assertIn("ok", driver.invoke("create_patient", {"input": {"first_name": "Alan", "last_name": "Turing"}}))
            self.assertEqual(sqlite(data_file, "SELECT count(*) FROM patients;"), "2")
            driver.click(button("Restore from backup…"))
            answer_file_dialog("Restore from a backup", backup)
            driver.click(button("Restore", DIALOG))
            driver.wait_gone(DIALOG)
            self.assertEqual(sqlite(data_file, "SELECT count(*) FROM patients;"), "1")

            # A folder chooser, not a file chooser: the folder itself is chosen.
            driver.click(button("Choose folder…"))
            answer_file_dialog("Choose the folder for the data file", new_folder)
            driver.wait_find(DIALOG + "//*[contains(., '%s')]" % new_folder)
            driver.click(button("Move", DIALOG))
            driver.wait_gone(DIALOG)
            moved = os.path.join(new_folder, "tessellane.db")
            self.assertEqual(sqlite(moved, "SELECT first_name FROM patients;"), "Ada")
            with open(os.path.join(self.home.app_config, "data_location"), encoding="utf-8") as pointer:
                self.assertEqual(pointer.read().strip(), new_folder)

    def test_a_dialog_opens_where_its_kind_was_last_used_after_a_new_start(self):
        chosen = os.path.join(self.home.root, "chosen")
        os.makedirs(chosen)
        with Session(self.home) as driver:
            driver.click(NAV % "Data")
            driver.click(button("Back up…"))
            answer_file_dialog("Back up the data file", os.path.join(chosen, "first.db"))
            driver.wait_find("//*[@role='status'][contains(., '%s')]" % chosen)
        with Session(self.home) as driver:
            driver.click(NAV % "Data")
            driver.click(button("Back up…"))
            accept_file_dialog("Back up the data file")
            notice = driver.text_of("//*[@role='status'][starts-with(normalize-space(), 'Backup written to')]")
            written = notice.split("Backup written to", 1)[1].strip().rstrip(".")
            self.assertEqual(os.path.dirname(written), chosen)
        # Kept in the configuration folder, readable by the user alone.
        store = os.path.join(self.home.app_config, "dialog_folders.json")
        self.assertEqual(stat.S_IMODE(os.stat(store).st_mode), 0o600)

    def test_an_export_is_saved_where_the_dialog_says(self):
        target = os.path.join(self.home.root, "exports", "central.csv")
        os.makedirs(os.path.dirname(target))
        with Session(self.home) as driver:
            store_completed_session(driver, {"first_name": "Ada", "last_name": "Byron", "external_id": "MRN-7"})
        # The page reads its lists once at start: a session made behind its back shows after a restart.
        with Session(self.home) as driver:
            driver.click(NAV % "Sessions")
            driver.click("//table[@aria-label='Sessions']/tbody/tr[contains(., 'Byron')]/td[2]")
            driver.click(button("Export CSV"))
            answer_file_dialog("Export the session's trials as CSV", target)
            harness.wait_for(lambda: os.path.exists(target), harness.LIMIT, "the exported file")
            with open(target, encoding="utf-8") as f:
                self.assertIn("300.5", f.read())


if __name__ == "__main__":
    unittest.main()
