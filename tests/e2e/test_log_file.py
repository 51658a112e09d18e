"""The log file left by an earlier run, at and below its limit."""

import os
import re
import subprocess
import unittest

import harness

STAMP = re.compile(r"^\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[[^\]\n]*\]\[(ERROR|WARN|INFO)\] ")
STDOUT_ONLY = b"the log file cannot be used, so the log goes to standard output only: "


def fifo_at_the_log_file(home):
    os.makedirs(os.path.dirname(home.log_file))
    os.mkfifo(home.log_file)


def folder_at_the_log_file(home):
    os.makedirs(home.log_file)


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

    def test_a_log_file_that_cannot_be_opened_leaves_the_log_on_standard_output(self):
        for name, arrange in (("FIFO", fifo_at_the_log_file), ("folder", folder_at_the_log_file)):
            with self.subTest(log_file=name), harness.Home() as home:
                arrange(home)
                out = os.path.join(home.root, "stdout")
                with open(out, "wb") as stdout:
                    process = subprocess.Popen([harness.PROGRAM], env=home.env(), stdout=stdout,
                                               stderr=subprocess.DEVNULL, cwd=home.root)
                try:
                    window = harness.wait_window("Tessellane")
                    harness.close_window(window)
                    self.assertEqual(harness.finish(process), 0)
                finally:
                    harness.stop(process)
                with open(out, "rb") as f:
                    self.assertEqual(f.read().count(STDOUT_ONLY), 1)


class PageRecordTest(harness.SharedPageTest):
    def log(self, message):
        return self.driver.invoke("plugin:log|log", {"level": 3, "message": message, "location": "x\ny"})

    def test_a_page_record_is_one_line_that_cannot_start_another_or_steer_a_terminal(self):
        forged = "first\n[2024-01-01][00:00:00][webview][ERROR] forged\r\x1b]0;owned\x07\x1b[2J\x00\u009b"
        self.assertEqual(self.log(forged), {"ok": None})
        self.assertEqual(self.log("z" * (1024 * 1024)), {"ok": None})
        with open(self.home.log_file, "rb") as f:
            text = f.read()
        self.assertLessEqual(len(text), 40000)
        lines = text.decode().split("\n")
        self.assertEqual(lines[-1], "")
        for line in lines[:-1]:
            self.assertRegex(line, STAMP)
            self.assertNotRegex(line, r"[\x00-\x1f\x7f\x80-\x9f]")
        self.assertIn("[webview:x\\ny][INFO] first\\n[2024-01-01][00:00:00][webview][ERROR] forged\\r"
                      "\\x1b]0;owned\\x07\\x1b[2J\\x00\\xc2\\x9b\n", text.decode())
        self.assertIn("z" * 4096 + " [cut: 1048576 bytes in all]\n", text.decode())
        self.assertNotIn("z" * 4097, text.decode())


class StalledStandardOutputTest(unittest.TestCase):
    def test_a_reader_that_stops_reading_costs_records_on_standard_output_and_no_answer(self):
        with harness.Home() as home:
            reader, writer = os.pipe()
            driver = harness.WebDriver(home, stdout=writer)
            os.close(writer)
            try:
                driver.wait_page()
                (pid,) = harness.program_pids(home)
                self.assertEqual(os.readlink("/proc/%d/fd/1" % pid), os.readlink("/proc/self/fd/%d" % reader))
                # 30 records of 4 KB: more than the unread pipe holds. Every call is answered.
                script = ("var done = arguments[arguments.length - 1];"
                          "(async function () { for (var i = 0; i < 30; i++) {"
                          "  await window.__TESSELLANE__.invoke('plugin:log|log',"
                          "                                    {level: 3, message: 'record ' + i + ' ' + 'r'.repeat(4000)});"
                          "} })().then(function () { done('answered'); }, function (e) { done(String(e)); });")
                self.assertEqual(driver.execute_async(script), "answered")
                os.set_blocking(reader, False)
                seen = drain(reader)
                self.assertEqual(driver.invoke("plugin:log|log", {"level": 3, "message": "after"}), {"ok": None})
                seen += harness.wait_for(lambda: drain(reader), harness.LIMIT, "the log on standard output")
                out = seen.decode()
                written = re.findall(r"\] record (\d+) r{4000}\n", out)
                notice = re.search(r"\]\[log\]\[WARN\] (\d+) log records \((\d+) bytes\) could not be written to "
                                   r"standard output\n[^\n]*\[INFO\] after\n$", out)
                self.assertIsNotNone(notice, out[-2000:])
                # The count takes in whatever else was logged meanwhile.
                self.assertLess(len(written), 30)
                self.assertGreaterEqual(int(notice.group(1)), 30 - len(written))
                with open(home.log_file, encoding="utf-8") as f:
                    kept = f.read()
                self.assertIn("] record 29 ", kept)
                self.assertTrue(kept.endswith("[INFO] after\n"))
            finally:
                driver.close()
                os.close(reader)


def drain(fd):
    """What can be read from the non-blocking fd now."""
    out = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            return out
        if not chunk:
            return out
        out += chunk


if __name__ == "__main__":
    unittest.main()
