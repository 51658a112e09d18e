"""Helpers for driving the built program under Xvfb and a session bus."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

# The benchmarks start programs of their own and may leave it unset.
PROGRAM = os.environ.get("TESSELLANE_PROGRAM", "")
CLOSE_HELPER = os.environ.get("TESSELLANE_CLOSE_HELPER", "")
IDENTIFIER = "com.tessellane.app"


class Home:
    """An isolated HOME with its own XDG folders, removed afterwards."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tessellane-e2e-")
        self.data_home = os.path.join(self.root, "data")
        self.config_home = os.path.join(self.root, "config")
        self.app_data = os.path.join(self.data_home, IDENTIFIER)
        self.app_config = os.path.join(self.config_home, IDENTIFIER)
        self.log_file = os.path.join(self.app_data, "logs", "tessellane.log")

    def env(self, **extra):
        env = dict(os.environ)
        env.update(HOME=self.root, XDG_DATA_HOME=self.data_home, XDG_CONFIG_HOME=self.config_home)
        env.update(extra)
        return env

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.root, ignore_errors=True)


# How long a wait on a condition may last, in seconds. It only ends a test that hangs: waits end
# as soon as their condition holds, so the limit stands far above the slowest wait seen on a
# machine loaded with as many busy loops as it has cores.
LIMIT = 300


def poll(predicate, timeout):
    """The first true value of predicate within timeout seconds, or None."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    return None


def wait_for(predicate, timeout, what):
    value = poll(predicate, timeout)
    if not value:
        raise AssertionError("timed out waiting for " + what)
    return value


def find_windows(title):
    """Ids of mapped X windows whose title is exactly title."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                            capture_output=True, text=True, timeout=10)
    return [line for line in result.stdout.split() if line]


def wait_window(title, timeout=LIMIT):
    return wait_for(lambda: find_windows(title), timeout, "a window titled " + title)[0]


def focused_window():
    """The X window holding the input focus, or None."""
    result = subprocess.run(["xdotool", "getwindowfocus", "-f"], capture_output=True, text=True, timeout=10)
    return int(result.stdout.strip()) if result.returncode == 0 and result.stdout.strip().isdigit() else None


def focus_root():
    """Gives the input focus to the root window; true once it has it."""
    info = subprocess.run(["xwininfo", "-root"], capture_output=True, text=True, timeout=10).stdout
    root = int(info.split("Window id:")[1].split()[0], 16)
    subprocess.run(["xdotool", "windowfocus", str(root)], capture_output=True, timeout=10, check=False)
    return focused_window() == root


def press_ok(window):
    subprocess.run(["xdotool", "windowfocus", "--sync", window], timeout=10, check=False)
    subprocess.run(["xdotool", "key", "--window", window, "Return"], timeout=10, check=False)


def close_window(window):
    subprocess.run([CLOSE_HELPER, window], timeout=10, check=True)


def start(home, *args, **popen):
    # Standard output carries the log; nothing reads it, so it must not fill a pipe.
    return subprocess.Popen([PROGRAM, *args], env=home.env(), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            cwd=home.root, **popen)


def stderr_of(process):
    """What an ended process wrote to standard error."""
    text = process.stderr.read()
    process.stderr.close()
    return text


def finish(process, timeout=LIMIT):
    """The exit status, killing the process if it does not end in time."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise AssertionError("the program did not end in time")


def stop(process):
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    if process.stderr and not process.stderr.closed:
        process.stderr.close()


def program_pids(home):
    """Processes of the program running with home as their HOME."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath("/proc/%s/exe" % entry) != os.path.realpath(PROGRAM):
                continue
            with open("/proc/%s/environ" % entry, "rb") as f:
                if ("HOME=" + home.root).encode() in f.read().split(b"\0"):
                    pids.append(int(entry))
        except OSError:
            continue
    return pids


def children_of(pid):
    """Pids of the processes whose parent is pid."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as stat:
                if int(stat.read().rsplit(")", 1)[1].split()[1]) == pid:
                    found.append(int(entry))
        except OSError:
            continue
    return found


def environment_of(pid):
    """The environment pid was started with, as bytes names and values."""
    with open("/proc/%d/environ" % pid, "rb") as f:
        pairs = [item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item]
    return dict(pairs)


def threads_of(pid):
    """Name, state and wait channel of each thread of pid, to say where a process hangs."""
    found = []
    try:
        for tid in sorted(os.listdir("/proc/%d/task" % pid), key=int):
            base = "/proc/%d/task/%s/" % (pid, tid)
            with open(base + "comm") as comm, open(base + "stat") as stat, open(base + "wchan") as wchan:
                state = stat.read().rsplit(")", 1)[1].split()[0]
                found.append("%s:%s:%s" % (comm.read().strip(), state, wchan.read().strip()))
    except OSError:
        pass
    return found


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    """A WebKitWebDriver session on the program, started with --automation."""

    def __init__(self, home, session=True, stdout=subprocess.DEVNULL):
        """stdout: the driver's standard output, which the program it starts inherits."""
        self.port = free_port()
        self.driver = subprocess.Popen(["WebKitWebDriver", "--port=%d" % self.port], env=home.env(),
                                       stdout=stdout, stderr=subprocess.DEVNULL)
        self.base = "http://127.0.0.1:%d" % self.port
        self.url = None
        wait_for(self._ready, LIMIT, "WebKitWebDriver")
        if session:
            self.start_session(PROGRAM, ["--automation"])

    def start_session(self, binary, args):
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {"binary": binary, "args": args}}}}
        self.session = self._request("POST", "/session", caps)["sessionId"]
        self.url = "/session/" + self.session
        # A script's own limit (30 s unless set) would end a slow call of the page's before ours.
        self._request("POST", self.url + "/timeouts", {"script": LIMIT * 1000})

    def _ready(self):
        try:
            return self._request("GET", "/status").get("ready", False)
        except (urllib.error.URLError, ConnectionError, OSError):
            return False

    def _request(self, method, path, body=None, timeout=LIMIT):
        data = json.dumps(body).encode() if body is not None else None
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read())["value"]
        except urllib.error.HTTPError as error:
            raise AssertionError("WebDriver %s %s: %s" % (method, path, error.read().decode()))

    def execute(self, script, *args):
        return self._request("POST", self.url + "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self._request("POST", self.url + "/execute/async", {"script": script, "args": list(args)})

    def invoke(self, cmd, args=None):
        """{'ok': value} or {'error': rejection} of one bridge call."""
        script = ("var done = arguments[arguments.length - 1];"
                  "window.__TESSELLANE__.invoke(arguments[0], arguments[1]).then("
                  "function (v) { done({ok: v === undefined ? null : v}); },"
                  "function (e) { done({error: e}); });")
        return self.execute_async(script, cmd, args if args is not None else {})

    def find_all(self, xpath):
        """Element references matching xpath, in document order; None while the page is redrawing."""
        try:
            found = self._request("POST", self.url + "/elements", {"using": "xpath", "value": xpath})
        except AssertionError as error:
            # Nodes removed while the driver collects them show as stale; the next look is sound.
            if "stale element reference" in str(error):
                return None
            raise
        return [next(iter(e.values())) for e in found]

    def wait_gone(self, xpath, timeout=LIMIT):
        wait_for(lambda: self.find_all(xpath) == [], timeout, "no element at " + xpath)

    def wait_find(self, xpath, timeout=LIMIT):
        return wait_for(lambda: self.find_all(xpath), timeout, "an element at " + xpath)[0]

    def _on_element(self, xpath, action, timeout=LIMIT):
        """action(element) on the element at xpath, looked up again if it went stale meanwhile."""
        def attempt():
            try:
                return (action(self.wait_find(xpath, timeout)),)
            except AssertionError as error:
                if "stale element reference" in str(error):
                    return None
                raise
        return wait_for(attempt, timeout, "a lasting element at " + xpath)[0]

    def click(self, xpath, timeout=LIMIT):
        self._on_element(xpath, lambda e: self._request("POST", "%s/element/%s/click" % (self.url, e), {}), timeout)

    def type_into(self, xpath, text, timeout=LIMIT):
        self._on_element(xpath, lambda e: self._request("POST", "%s/element/%s/value" % (self.url, e), {"text": text}),
                         timeout)

    def element_text(self, element):
        return self._request("GET", "%s/element/%s/text" % (self.url, element))

    def text_of(self, xpath, timeout=LIMIT):
        return self._on_element(xpath, self.element_text, timeout)

    def reload(self):
        """Loads the page afresh, as at a start: it fetches everything it shows again."""
        self._request("POST", self.url + "/refresh", {})
        self.wait_page()

    def wait_page(self):
        wait_for(lambda: self.execute("return document.readyState === 'complete' && !!window.__TESSELLANE__;"),
                 LIMIT, "the page")

    def close(self):
        try:
            if self.url:
                self._request("DELETE", self.url, timeout=15)
        except (AssertionError, OSError):
            pass
        finally:
            self.driver.terminate()
            try:
                self.driver.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.driver.kill()
                self.driver.wait()


class SharedPageTest(unittest.TestCase):
    """One program, with its page shown, for all of a class's tests."""

    @classmethod
    def setUpClass(cls):
        cls.home = Home()
        cls.driver = WebDriver(cls.home)
        cls.driver.wait_page()

    @classmethod
    def tearDownClass(cls):
        cls.driver.close()
        cls.home.__exit__(None, None, None)
