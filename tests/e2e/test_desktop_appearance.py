"""The page follows the desktop's colour-scheme preference from the settings portal."""

import os
import subprocess
import unittest

import harness
from test_page_flows import Session

SCHEME = ("return [document.documentElement.dataset.theme,"
          " matchMedia('(prefers-color-scheme: dark)').matches];")


class DesktopAppearanceTest(unittest.TestCase):
    def setUp(self):
        self.home = harness.Home()
        self.addCleanup(self.home.__exit__, None, None, None)

    def start_portal(self, scheme):
        portal = subprocess.Popen([os.environ["TESSELLANE_FAKE_PORTAL"], str(scheme)], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (portal.kill(), portal.wait(), portal.stdin.close(), portal.stdout.close()))
        self.assertEqual(portal.stdout.readline().strip(), "ready")
        return portal

    def set_scheme(self, portal, scheme):
        portal.stdin.write("%d\n" % scheme)
        portal.stdin.flush()
        self.assertEqual(portal.stdout.readline().strip(), "changed %d" % scheme)

    def test_the_system_theme_is_the_desktops_preference_and_follows_its_changes(self):
        portal = self.start_portal(1)
        with Session(self.home) as driver:
            harness.wait_for(lambda: driver.execute(SCHEME) == ["dark", True], harness.LIMIT, "the dark scheme at start")
            self.set_scheme(portal, 2)
            harness.wait_for(lambda: driver.execute(SCHEME) == ["light", False], harness.LIMIT, "the light scheme")
            self.set_scheme(portal, 1)
            harness.wait_for(lambda: driver.execute(SCHEME) == ["dark", True], harness.LIMIT, "the dark scheme again")
            # No preference: the toolkit's own theme, light here.
            self.set_scheme(portal, 0)
            harness.wait_for(lambda: driver.execute(SCHEME) == ["light", False], harness.LIMIT, "the toolkit's theme")

    def test_a_chosen_theme_is_kept_whatever_the_desktop_prefers(self):
        self.start_portal(1)
        with Session(self.home) as driver:
            self.assertEqual(driver.invoke("set_setting", {"key": "theme", "valueJson": '"light"'}), {"ok": None})
        with Session(self.home) as driver:
            harness.wait_for(lambda: driver.execute(SCHEME) == ["light", True], harness.LIMIT, "the chosen light theme")


if __name__ == "__main__":
    unittest.main()
