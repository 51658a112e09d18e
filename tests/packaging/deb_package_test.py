"""The Debian package: it installs with dpkg, the installed program starts and ends with 0 when
its window is closed, and the package removes without leaving a file behind.

It changes the machine, so it runs only as root where dpkg is, never where a tessellane
package is already known to dpkg, and always purges what it installed."""

import glob
import os
import shutil
import subprocess
import tempfile
import time
import unittest

import harness

BUILD_DIR = os.environ["TESSELLANE_BUILD_DIR"]
PACKAGE = "tessellane"


def dpkg_status(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package], capture_output=True, text=True,
                            timeout=60)
    return result.stdout.strip() if result.returncode == 0 else ""


def dpkg(*args):
    """Runs dpkg, waiting while another package manager holds its lock."""
    deadline = time.monotonic() + 600
    while True:
        result = subprocess.run(["dpkg", *args], capture_output=True, text=True, timeout=600)
        locked = "lock" in result.stderr and "locked" in result.stderr
        if not locked or time.monotonic() > deadline:
            return result
        time.sleep(1)


class DebPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0 or not shutil.which("dpkg") or not shutil.which("dpkg-deb"):
            raise unittest.SkipTest("installing a package needs root and dpkg")
        status = dpkg_status(PACKAGE)
        if status and status != "unknown ok not-installed":
            raise unittest.SkipTest("a %s package is on this machine (%s); the test leaves it alone" % (PACKAGE, status))
        cls.work = tempfile.mkdtemp(prefix="tessellane-deb-")
        made = subprocess.run(["cpack", "-G", "DEB", "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake"),
                               "-B", cls.work], capture_output=True, text=True, timeout=1200)
        if made.returncode != 0:
            shutil.rmtree(cls.work, ignore_errors=True)
            raise AssertionError("cpack failed:\n" + made.stdout + made.stderr)
        packages = glob.glob(os.path.join(cls.work, "*.deb"))
        assert len(packages) == 1, packages
        cls.deb = packages[0]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def package_files(self):
        listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.deb], capture_output=True, check=True,
                                 timeout=300)
        names = subprocess.run(["tar", "-t"], input=listing.stdout, capture_output=True, check=True,
                               timeout=300).stdout.decode().split()
        return sorted("/" + name.lstrip("./") for name in names if not name.endswith("/"))

    def test_installs_starts_closes_with_0_and_removes_cleanly(self):
        fields = subprocess.run(["dpkg-deb", "-f", self.deb, "Package", "Depends"], capture_output=True,
                                text=True, check=True, timeout=60).stdout
        self.assertIn("Package: " + PACKAGE, fields)
        # dpkg-shlibdeps found the toolkit and the web view among the linked libraries.
        self.assertIn("libgtk-3-0", fields)
        self.assertIn("libwebkit2gtk-4.1-0", fields)
        files = self.package_files()
        for expected in ("/usr/bin/tessellane", "/usr/share/applications/tessellane.desktop",
                         "/usr/share/metainfo/com.tessellane.app.metainfo.xml",
                         "/usr/share/icons/hicolor/32x32/apps/tessellane.png"):
            self.assertIn(expected, files)
        try:
            installed = dpkg("-i", self.deb)
            self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
            self.assertEqual(dpkg_status(PACKAGE), "install ok installed")
            for name in files:
                self.assertTrue(os.path.exists(name), name)
            self.run_installed_program()
        finally:
            purged = dpkg("--purge", PACKAGE)
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        self.assertIn(dpkg_status(PACKAGE), ("", "unknown ok not-installed"))
        self.assertEqual([name for name in files if os.path.lexists(name)], [])

    def test_lintian_finds_no_error_and_no_warning(self):
        if not shutil.which("lintian"):
            raise AssertionError("lintian is missing: run scripts/install-deps.sh")
        result = subprocess.run(["lintian", "--no-cfg", "--fail-on", "error,warning", self.deb],
                                capture_output=True, text=True, timeout=1200)
        tags = [line for line in result.stdout.splitlines() if line.startswith(("E:", "W:"))]
        self.assertEqual(tags, [], result.stdout)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def run_installed_program(self):
        self.assertEqual(harness.PROGRAM, "/usr/bin/tessellane")
        with harness.Home() as home:
            process = harness.start(home)
            try:
                window = harness.wait_window("Tessellane", timeout=120)
                wm_class = subprocess.run(["xprop", "-id", window, "WM_CLASS"], capture_output=True, text=True,
                                          timeout=30).stdout
                self.assertIn('"tessellane", "Tessellane"', wm_class)
                harness.close_window(window)
                self.assertEqual(harness.finish(process, timeout=120), 0, harness.stderr_of(process))
            finally:
                harness.stop(process)


if __name__ == "__main__":
    unittest.main()
