"""A backup chosen under the longest name the file system takes is read and restored, and the program stays."""

import os
import shutil
import unittest

import harness

# 252 to 255 bytes: their "-wal" and "-journal" siblings are longer than a name may be.
NAMES = ["b" * (n - 3) + ".db" for n in range(252, 256)] + ["\u6f22" * 84 + ".db"]


class LongBackupNameTest(harness.SharedPageTest):
    def test_describe_and_restore_answer_and_the_program_stays(self):
        [pid] = harness.program_pids(self.home)
        self.driver.invoke("create_patient", {"input": {"first_name": "Ada", "last_name": "Long"}})
        short = os.path.join(self.home.root, "short.db")
        self.assertEqual(self.driver.invoke("backup_database", {"dest": short}), {"ok": None})
        for name in NAMES:
            with self.subTest(bytes=len(name.encode())):
                path = os.path.join(self.home.root, name)
                shutil.copyfile(short, path)
                described = self.driver.invoke("describe_backup", {"src": path})
                self.assertEqual(described.get("ok", described)["patients"], 1)
                self.assertEqual(self.driver.invoke("restore_database", {"src": path}), {"ok": None})
                os.remove(path)
        self.assertEqual(harness.program_pids(self.home), [pid])
        self.assertEqual(len(self.driver.invoke("list_patients", {"includeArchived": True})["ok"]), 1)


if __name__ == "__main__":
    unittest.main()
