"""Start-up, second launch and the end of the process."""

import os
import subprocess
import unittest

import harness


class StartupTest(unittest.TestCase):
    def test_no_display_ends_with_101_and_the_run_failure(self):
        with harness.Home() as home:
            env = home.env()
            env.pop("DISPLAY", None)
            env.pop("WAYLAND_DISPLAY", None)
            result = subprocess.run([harness.PROGRAM], env=env, capture_output=True, text=True, timeout=30)
            self.assertEqual(result.returncode, 101)
            self.assertIn("error while running the application: ", result.stderr)
            self.assertFalse(os.path.exists(os.path.join(home.app_data, "tessellane.db")))

    def test_a_start_and_close_write_only_in_the_programs_own_folders(self):
        with harness.Home() as home:
            process = harness.start(home)
            own = [home.app_data, home.app_config, os.path.join(home.root, ".cache", harness.IDENTIFIER)]
            try:
                window = harness.wait_window("Tessellane")
                # The engine writes its files (salts among them) once the page is loaded: wait for them.
                harness.wait_for(lambda: any("salt" in names for _, _, names in os.walk(home.root)), harness.LIMIT,
                                 "the web engine's files")
                harness.close_window(window)
                self.assertEqual(harness.finish(process), 0)
            finally:
                harness.stop(process)
            outside = []
            for folder, _, names in os.walk(home.root):
                for name in names:
                    path = os.path.join(folder, name)
                    if not any(path.startswith(mine + os.sep) for mine in own):
                        outside.append(os.path.relpath(path, home.root))
            self.assertEqual(outside, [])

    def test_a_log_folder_that_cannot_be_created_does_not_stop_the_start(self):
        with harness.Home() as home:
            os.makedirs(home.data_home)
            with open(home.app_data, "w") as blocker:
                blocker.write("a file where the application folder belongs")
            process = harness.start(home)
            try:
                # The log goes to standard output; what stops the start is the data folder, with
                # its own dialog.
                dialog = harness.wait_window("Tessellane could not open its data file")
                harness.press_ok(dialog)
                self.assertEqual(harness.finish(process), 1)
                self.assertNotIn(b"error while running the application: ", harness.stderr_of(process))
            finally:
                harness.stop(process)

    def test_second_launch_hands_over_and_the_first_stays(self):
        with harness.Home() as home:
            first = harness.start(home)
            try:
                harness.wait_window("Tessellane")
                with open(home.log_file, "rb") as log:
                    log_before = log.read()
                second = subprocess.run([harness.PROGRAM, "--some-argument"], env=home.env(), capture_output=True,
                                        timeout=30, cwd="/")
                self.assertEqual(second.returncode, 0)
                self.assertIsNone(first.poll(), "the first instance ended")
                self.assertEqual(len(harness.find_windows("Tessellane")), 1)
                with open(home.log_file, "rb") as log:
                    self.assertEqual(log.read(), log_before)
            finally:
                harness.stop(first)

    def test_second_launch_brings_the_window_forward(self):
        with harness.Home() as home:
            first = harness.start(home)
            try:
                window = int(harness.wait_window("Tessellane"))
                # Without a window manager (bare Xvfb) the toolkit raises and focuses the window
                # itself, so the request shows as the X input focus; with one, the manager moves
                # the focus on activation. Either way: focus elsewhere first, then launch again.
                if not harness.poll(harness.focus_root, 5):
                    self.skipTest("the input focus cannot be moved away from the window on this display")
                second = subprocess.run([harness.PROGRAM], env=home.env(), capture_output=True, timeout=30, cwd="/")
                self.assertEqual(second.returncode, 0)
                harness.wait_for(lambda: harness.focused_window() == window, harness.LIMIT, "the running window to take the focus")
                self.assertIsNone(first.poll(), "the first instance ended")
            finally:
                harness.stop(first)

    def test_closing_the_window_ends_with_0(self):
        with harness.Home() as home:
            process = harness.start(home)
            try:
                window = harness.wait_window("Tessellane")
                harness.close_window(window)
                self.assertEqual(harness.finish(process), 0)
            finally:
                harness.stop(process)

    def test_first_start_creates_and_migrates_the_data_file(self):
        with harness.Home() as home:
            process = harness.start(home)
            try:
                harness.wait_window("Tessellane")
                data_file = os.path.join(home.app_data, "tessellane.db")
                harness.wait_for(lambda: os.path.exists(data_file), harness.LIMIT, "the data file")

                # The file exists before its migration has been committed; wait for what that commits.
                def version():
                    read = subprocess.run(["sqlite3", data_file, "PRAGMA user_version;"], capture_output=True,
                                          text=True, timeout=10)
                    return read.stdout.strip() == "4" or None
                harness.wait_for(version, harness.LIMIT, "the data file at schema 4")
            finally:
                harness.stop(process)


    def test_the_engine_variables_are_set_to_1_over_the_environment(self):
        with harness.Home() as home:
            env = home.env(WEBKIT_DISABLE_DMABUF_RENDERER="0", WEBKIT_DISABLE_COMPOSITING_MODE="")
            process = subprocess.Popen([harness.PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, cwd=home.root)
            try:
                harness.wait_window("Tessellane")
                # The web engine's helper processes inherit the environment as the program left it.
                children = harness.wait_for(lambda: harness.children_of(process.pid), harness.LIMIT, "the web engine's processes")
                for child in children:
                    variables = harness.environment_of(child)
                    self.assertEqual(variables.get(b"WEBKIT_DISABLE_DMABUF_RENDERER"), b"1", child)
                    self.assertEqual(variables.get(b"WEBKIT_DISABLE_COMPOSITING_MODE"), b"1", child)
            finally:
                harness.stop(process)

    def test_without_a_session_bus_the_program_starts_normally(self):
        with harness.Home() as home:
            env = home.env(DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(home.root, "no-bus"))
            process = subprocess.Popen([harness.PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE, cwd=home.root)
            try:
                window = harness.wait_window("Tessellane")
                data_file = os.path.join(home.app_data, "tessellane.db")
                harness.wait_for(lambda: os.path.exists(data_file), harness.LIMIT, "the data file")
                harness.close_window(window)
                self.assertEqual(harness.finish(process), 0)
            finally:
                harness.stop(process)

if __name__ == "__main__":
    unittest.main()
