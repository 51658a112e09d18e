"""A session's PDF report saved from the real program: names in any script print whole."""

import os
import re
import subprocess
import unittest

import harness
from test_native_dialogs import answer_file_dialog
from test_page_flows import NAV, Session, button, store_completed_session

FIRST, LAST, EXTERNAL, LABEL = "小龍 👩‍⚕️", "محمد", "김민지-7", "post"


def pdf_text(path):
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", path, "-"], capture_output=True, text=True,
                          timeout=60, check=True).stdout
    # The reader marks runs of each direction; the text between the marks is what was written.
    return re.sub("[\u202a-\u202e]", "", text)


class SessionReportTest(unittest.TestCase):
    def setUp(self):
        self.home = harness.Home()
        self.addCleanup(self.home.__exit__, None, None, None)

    def test_a_patient_named_in_chinese_arabic_korean_and_emoji_prints_whole(self):
        target = os.path.join(self.home.root, "reports", "report.pdf")
        os.makedirs(os.path.dirname(target))
        with Session(self.home) as driver:
            store_completed_session(driver, {"first_name": FIRST, "last_name": LAST, "external_id": EXTERNAL}, LABEL)
        # The page reads its lists once at start: a session made behind its back shows after a restart.
        with Session(self.home) as driver:
            driver.click(NAV % "Sessions")
            driver.click("//table[@aria-label='Sessions']/tbody/tr[contains(., '%s')]/td[2]" % LAST)
            driver.click(button("PDF report"))
            answer_file_dialog("Save the session's PDF report", target)
            driver.wait_find("//*[@role='status'][contains(., 'Saved to')]")
        text = pdf_text(target)
        for shown in (FIRST, LAST, EXTERNAL, "Comparison"):
            self.assertIn(shown, text)
        self.assertNotIn("outside the report", text)
        self.assertNotIn("\ufffd", text)


if __name__ == "__main__":
    unittest.main()
