"""When the engine's process behind the page ends (here: killed), the window loads the page again
and its start offers the trials it had journalled; a page that ends again at once gives way to a
message with a way to try again."""

import os
import signal
import subprocess
import unittest

import harness
import procedure_support as ps

ANSWERED = 3
PARAMS = {"trials": 8, "practice_trials": 0, "catch_ratio": 0,
          "foreperiod": {"dist": "uniform", "min_ms": 300, "max_ms": 600}, "max_rt_ms": 3000, "min_rt_ms": 100}


def web_processes(home):
    found = []
    for pid in harness.program_pids(home):
        for child in harness.children_of(pid):
            try:
                if os.path.basename(os.path.realpath("/proc/%d/exe" % child)) == "WebKitWebProcess":
                    found.append(child)
            except OSError:
                continue
    return found


def kill_web_process(home):
    [pid] = harness.wait_for(lambda: web_processes(home), 20, "the web process")
    os.kill(pid, signal.SIGKILL)
    harness.wait_for(lambda: pid not in web_processes(home), 20, "the killed web process to be gone")
    return pid


def log_text(home):
    with open(home.log_file, encoding="utf-8", errors="replace") as f:
        return f.read()


class AttachedDriver(harness.WebDriver):
    """A WebDriver on a program started here: the driver ends its session when the page's process
    dies, and a driver that started the program would take the program with it. This one opens a
    new session on the same program instead."""

    def __init__(self, home):
        inspector = harness.free_port()
        self.program = subprocess.Popen([harness.PROGRAM, "--automation"],
                                        env=home.env(WEBKIT_INSPECTOR_SERVER="127.0.0.1:%d" % inspector),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, cwd=home.root)
        harness.wait_window("Tessellane")
        self.port = harness.free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", "--port=%d" % self.port,
                                        "--target=127.0.0.1:%d" % inspector, "--replace-on-new-session"],
                                       env=home.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = "http://127.0.0.1:%d" % self.port
        harness.wait_for(self._ready, 20, "WebKitWebDriver")
        self.attach()

    def attach(self):
        self.session = self._request("POST", "/session", {"capabilities": {}})["sessionId"]
        self.url = "/session/" + self.session
        self.wait_page()

    def close(self):
        super().close()
        harness.stop(self.program)


class WebProcessEndTest(ps.DriverTest):
    def setUp(self):
        self.home = harness.Home()
        self.driver = AttachedDriver(self.home)

    def test_a_killed_page_is_loaded_again_and_offers_its_journalled_trials(self):
        driver = self.driver
        session_id = ps.answer_journalled(self, driver, self.home, "Killed page", PARAMS, ANSWERED)

        killed = kill_web_process(self.home)
        driver.attach()
        item = "//*[@role='dialog'][.//*[normalize-space()='Interrupted tests']]//li[@data-session='%s']" % session_id
        self.assertIn("%d trials kept" % ANSWERED, driver.text_of(item, timeout=60))
        self.assertNotIn(killed, web_processes(self.home))
        self.assertIn("the page's web process ended (it crashed or was killed); loading the page again",
                      log_text(self.home))

    def test_a_page_that_ends_again_at_once_gives_way_to_a_message_and_a_retry(self):
        driver = self.driver
        kill_web_process(self.home)
        driver.attach()
        kill_web_process(self.home)
        harness.wait_for(lambda: "showing a message with a way to try again" in log_text(self.home), 20,
                         "the message in place of the page")
        # The message's button has the focus: Return presses it.
        harness.press_ok(harness.wait_window("Tessellane"))
        harness.wait_for(lambda: web_processes(self.home), 20, "a web process for the page")
        driver.attach()
        self.assertEqual(driver.invoke("plugin:app|version"), {"ok": "0.1.0"})


if __name__ == "__main__":
    unittest.main()
