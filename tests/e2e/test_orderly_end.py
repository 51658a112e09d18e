"""After every orderly end the data file alone holds what was stored: a user who copies
tessellane.db by hand, without its side files, copies everything."""

import os
import shutil
import signal
import sqlite3
import tempfile
import unittest

import harness


def read_alone(data_file):
    """The patients' names in a copy of the data file taken without its side files."""
    folder = tempfile.mkdtemp(prefix="tessellane-copy-")
    try:
        copy = os.path.join(folder, "copy.db")
        shutil.copyfile(data_file, copy)
        with sqlite3.connect(copy) as db:
            return [row[0] for row in db.execute("SELECT last_name FROM patients ORDER BY last_name")]
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def close_window():
    for window in harness.find_windows("Tessellane"):
        harness.close_window(window)


def send(number):
    def end(home, driver):
        for pid in harness.program_pids(home):
            os.kill(pid, number)
    return end


def through_the_page(driver, command):
    try:
        driver.execute("window.__TESSELLANE__.invoke(arguments[0], {});", command)
    except AssertionError:
        pass  # the driver may lose the program before it answers


def exit_through_the_page(home, driver):
    through_the_page(driver, "plugin:process|exit")


ENDS = [
    ("window closed", lambda home, driver: close_window()),
    ("SIGTERM", send(signal.SIGTERM)),
    ("SIGINT", send(signal.SIGINT)),
    ("SIGHUP", send(signal.SIGHUP)),
    ("the page's exit", exit_through_the_page),
]


class OrderlyEndTest(unittest.TestCase):
    def start_with_a_patient(self, home, name):
        driver = harness.WebDriver(home)
        self.addCleanup(driver.close)
        driver.wait_page()
        created = driver.invoke("create_patient", {"input": {"first_name": "Ada", "last_name": name}})
        self.assertIn("ok", created)
        return driver

    def test_each_orderly_end_leaves_the_data_file_whole_by_itself(self):
        for name, end in ENDS:
            with self.subTest(end=name), harness.Home() as home:
                driver = self.start_with_a_patient(home, "Byron")
                data_file = os.path.join(home.app_data, "tessellane.db")
                self.assertTrue(os.path.exists(data_file + "-wal"))
                end(home, driver)
                harness.wait_for(lambda: not harness.program_pids(home), 30, "the program to end")
                self.assertFalse(os.path.exists(data_file + "-wal"))
                self.assertEqual(read_alone(data_file), ["Byron"])

    def test_a_restart_through_the_page_closes_the_data_file_first(self):
        with harness.Home() as home:
            driver = self.start_with_a_patient(home, "Lovelace")
            [pid] = harness.program_pids(home)
            self.addCleanup(lambda: [os.kill(p, signal.SIGKILL) for p in harness.program_pids(home)])
            before = set(harness.wait_for(lambda: harness.children_of(pid), 10, "the web engine's processes"))
            through_the_page(driver, "plugin:process|restart")
            # The program starts again in the same process, with web engine processes of its own.
            harness.wait_for(lambda: set(harness.children_of(pid)) - before, 30, "the restarted program's web engine")
            self.assertEqual(harness.program_pids(home), [pid])
            self.assertEqual(read_alone(os.path.join(home.app_data, "tessellane.db")), ["Lovelace"])


if __name__ == "__main__":
    unittest.main()
