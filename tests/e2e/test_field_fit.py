"""A protocol whose locations reach beyond the real stage does not start, in the real program:
the refusal names the locations and what the stage gives, and no session is stored."""

import re
import unittest

import harness
import procedure_support as ps

PROTOCOL = "Peripheral RT – 30°, eight directions"


class FieldFitTest(ps.DriverTest):

    def test_the_30_degree_protocol_is_refused_on_a_screen_it_does_not_fit(self):
        driver = self.driver
        driver.wait_page()
        # 3.78 px per mm at 57 cm: 30° lies 570 mm × tan 30° = 329 mm, 1244 px, from the centre,
        # more than half of the 1920 × 1080 screen of the test display.
        ps.prepare(driver, PROTOCOL, None)
        ps.start_through_ui(driver, "Byron, Ada", PROTOCOL, eye="Right")
        ps.find(driver, "//*[@role='dialog'][.//*[normalize-space()='The test could not be started']]")
        text = harness.wait_for(lambda: driver.execute(
            "var d = [...document.querySelectorAll('[role=dialog]')].find(function (e) {"
            " return e.textContent.indexOf('The test could not be started') >= 0; });"
            "return d ? d.querySelector('[role=alert]').textContent : null;"), harness.LIMIT, "the refusal")
        found = re.match(r"(\d+) of the 16 planned locations do not fit on the screen: ", text)
        self.assertIsNotNone(found, text)
        self.assertGreaterEqual(int(found.group(1)), 8, text)
        # Listed from the top of the field: 30° straight up never fits a landscape stage.
        self.assertIn("do not fit on the screen: (0°, 30°), ", text)
        self.assertRegex(text, r"\((\d+) × (\d+) px\), which reaches [\d.]+° to each side and [\d.]+° up and down at 57\.0 cm\.")
        self.assertRegex(text, r"Seat the patient at [\d.]+ cm or closer")
        ps.wait_gone(driver)
        self.assertEqual(ps.query(self.home, "SELECT COUNT(*) AS n FROM sessions"), [{"n": 0}])


if __name__ == "__main__":
    unittest.main()
