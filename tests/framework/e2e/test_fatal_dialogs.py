"""The two start-up dialogs: found by title, dismissed either way, status 1."""

import os
import unittest

import harness

UNUSABLE = "Tessellane data unavailable"
OPEN_FAILURE = "Tessellane could not open its data file"


def pointer_to_missing_folder(home):
    os.makedirs(home.app_config)
    with open(os.path.join(home.app_config, "data_location"), "w") as f:
        f.write("  " + os.path.join(home.root, "unplugged-drive", "data") + "\n")


def pointer_to_folder_without_data_file(home):
    folder = os.path.join(home.root, "empty-folder")
    os.makedirs(folder)
    os.makedirs(home.app_config)
    with open(os.path.join(home.app_config, "data_location"), "w") as f:
        f.write(folder)


def data_file_that_is_not_a_database(home):
    os.makedirs(home.app_data)
    with open(os.path.join(home.app_data, "tessellane.db"), "wb") as f:
        f.write(b"this is not a database file, only text " * 100)


CASES = [
    ("missing custom folder", pointer_to_missing_folder, UNUSABLE),
    ("custom folder without a data file", pointer_to_folder_without_data_file, UNUSABLE),
    ("data file that is not a database", data_file_that_is_not_a_database, OPEN_FAILURE),
]


class FatalDialogTest(unittest.TestCase):
    def test_dialogs(self):
        for name, arrange, title in CASES:
            for dismiss in ("ok", "close"):
                with self.subTest(case=name, dismiss=dismiss), harness.Home() as home:
                    arrange(home)
                    process = harness.start(home)
                    try:
                        dialog = harness.wait_window(title)
                        if dismiss == "ok":
                            harness.press_ok(dialog)
                        else:
                            harness.close_window(dialog)
                        self.assertEqual(harness.finish(process), 1)
                        if title == UNUSABLE:
                            # The per-user folder must not get a fresh, empty data file.
                            self.assertFalse(os.path.exists(os.path.join(home.app_data, "tessellane.db")))
                    finally:
                        harness.stop(process)


if __name__ == "__main__":
    unittest.main()
