"""A program killed while it moves the data file or writes a safety copy leaves nothing torn under
a final name; what the killed run left is cleared when the same command runs again or the
program starts, and moving to that folder works afterwards."""

import os
import random
import re
import signal
import sqlite3
import time
import unittest

import harness

# Large enough that a copy takes a while, small enough to build in a moment.
PATIENTS = 60
NOTE_BYTES = 500_000  # hex text of this many random bytes, so twice as many in the file
TEMPORARY = re.compile(r"\A\.tessellane-[0-9a-f]{16}\.tmp\Z")


def temporaries(folder):
    return sorted(name for name in os.listdir(folder) if TEMPORARY.match(name))


def largest_temporary(folder, leftovers):
    sizes = [0]
    for name in set(temporaries(folder)) - leftovers:
        try:
            sizes.append(os.stat(os.path.join(folder, name)).st_size)
        except FileNotFoundError:
            pass  # renamed meanwhile
    return max(sizes)


def patients_in(path):
    """The number of patients of a whole data file; a torn one fails the check."""
    with sqlite3.connect("file:%s?immutable=1" % path, uri=True) as db:
        verdict = db.execute("PRAGMA integrity_check").fetchone()[0]
        if verdict != "ok":
            raise AssertionError("%s: %s" % (path, verdict))
        return db.execute("SELECT count(*) FROM patients").fetchone()[0]


class KilledCopiesTest(unittest.TestCase):
    def setUp(self):
        self.home = harness.Home()
        self.addCleanup(self.home.__exit__, None, None, None)
        self.random = random.Random(20261217)
        self.data_file = os.path.join(self.home.app_data, "tessellane.db")
        self.chosen = os.path.join(self.home.root, "usb")
        os.mkdir(self.chosen)
        # The program makes the data file; then it is filled from outside while the program is gone.
        driver = self.start()
        self.end(signal.SIGTERM, driver)
        with sqlite3.connect(self.data_file) as db:
            db.executemany("INSERT INTO patients (id, first_name, last_name, notes) "
                           "VALUES (?, 'Ada', 'Byron', hex(randomblob(?)))",
                           [("p%d" % n, NOTE_BYTES) for n in range(PATIENTS)])
        db.close()
        self.copy_size = os.stat(self.data_file).st_size

    def start(self):
        driver = harness.WebDriver(self.home)
        driver.wait_page()
        return driver

    def end(self, number, driver):
        for pid in harness.program_pids(self.home):
            os.kill(pid, number)
        harness.wait_for(lambda: not harness.program_pids(self.home), harness.LIMIT, "the program to end")
        driver.close()

    def kill_during(self, command, args, folder, finished, shares):
        """Starts the program, sends the command without waiting for it, and kills the program
        once a new temporary copy in `folder` holds a share of the data drawn from `shares` (or
        the command is done). True when the kill came while the copy was still under its temporary name."""
        driver = self.start()
        pids = harness.program_pids(self.home)
        leftovers = set(temporaries(folder))
        share = self.random.uniform(*shares)
        # Sent a moment later: the driver's answer waits on the main thread, which the copy holds.
        driver.execute("var command = arguments[0], args = arguments[1];"
                       "setTimeout(function () { window.__TESSELLANE__.invoke(command, args); }, 200);"
                       "return null;", command, args)
        # Looked at closely: a copy can take less than a tenth of a second.
        deadline = time.monotonic() + harness.LIMIT
        while largest_temporary(folder, leftovers) < share * self.copy_size and not finished():
            self.assertLess(time.monotonic(), deadline, "the copy never got under way")
            time.sleep(0.0005)
        for pid in pids:
            os.kill(pid, signal.SIGKILL)
        harness.wait_for(lambda: not harness.program_pids(self.home), harness.LIMIT, "the killed program to be gone")
        driver.close()
        return not finished()

    def moved(self):
        return os.path.exists(os.path.join(self.chosen, "tessellane.db"))

    def safety_copies(self):
        return [os.path.join(self.home.app_data, name) for name in os.listdir(self.home.app_data)
                if name.startswith("tessellane-before-erase-")]

    def test_kills_during_a_move_or_an_erase_leave_nothing_torn(self):
        pointer = os.path.join(self.home.app_config, "data_location")
        killed_mid_copy = 0
        # From late in the copy to early, so that the last kill, whose leftover the move below
        # must clear, is the likeliest to come during the copy.
        for number, shares in enumerate([(0.5, 0.9), (0.2, 0.5), (0.02, 0.15)]):
            with self.subTest(move=number):
                mid_copy = self.kill_during("set_data_location", {"destDir": self.chosen}, self.chosen, self.moved,
                                            shares)
                if mid_copy:
                    killed_mid_copy += 1
                    self.assertFalse(self.moved(), "a torn data file under its final name")
                    continue
                # The kill came after the copy was whole: it must be, and the round is undone.
                self.assertEqual(patients_in(os.path.join(self.chosen, "tessellane.db")), PATIENTS)
                for name in os.listdir(self.chosen):
                    if name.startswith("tessellane.db"):
                        os.unlink(os.path.join(self.chosen, name))
                if os.path.exists(pointer):
                    os.unlink(pointer)
        self.assertGreater(killed_mid_copy, 0, "no kill came during a move")

        landed = self.kill_during("erase_all_data", {"confirmation": "ERASE"}, self.home.app_data,
                                  lambda: bool(self.safety_copies()), (0.02, 0.3))
        for copy in self.safety_copies():
            patients_in(copy)  # whole, whether the erase went on or not
        if landed:
            self.assertTrue(temporaries(self.home.app_data))
        # The next start clears what the killed erase left in the data folder.
        driver = self.start()
        self.assertEqual(temporaries(self.home.app_data), [])
        self.end(signal.SIGTERM, driver)

        # Moving there again works, and clears what the killed moves left there.
        if mid_copy:
            self.assertTrue(temporaries(self.chosen))
        kept = patients_in(self.data_file)
        driver = self.start()
        self.assertEqual(driver.invoke("set_data_location", {"destDir": self.chosen}), {"ok": None})
        self.assertEqual(temporaries(self.chosen), [])
        self.end(signal.SIGTERM, driver)
        self.assertEqual(patients_in(os.path.join(self.chosen, "tessellane.db")), kept)


if __name__ == "__main__":
    unittest.main()
