"""The log file left by an earlier run, at and below its limit."""

import os
import unittest

import harness


def run_until_window(home):
    process = harness.start(home)
    try:
        harness.wait_window("Tessellane")
    finally:
        harness.stop(process)


class LogFileTest(unittest.TestCase):
    def test_a_file_at_the_limit_is_begun_anew_and_one_below_it_stays(self):
        for size, kept in ((40000, False), (40500, False), (39990, True)):
            with self.subTest(size=size), harness.Home() as home:
                os.makedirs(os.path.dirname(home.log_file))
                old = b"x" * (size - 1) + b"\n"
                with open(home.log_file, "wb") as f:
                    f.write(old)
                run_until_window(home)
                with open(home.log_file, "rb") as f:
                    now = f.read()
                if kept:
                    self.assertTrue(now.startswith(old))
                else:
                    self.assertFalse(now.startswith(b"xxxx"))
                    self.assertLess(len(now), 40000)


if __name__ == "__main__":
    unittest.main()
