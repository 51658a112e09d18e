"""The page and its calls, driven through WebKitWebDriver."""

import os
import unittest

import harness



class PageTest(harness.SharedPageTest):
    def test_page_is_served_from_the_assets_under_its_policy(self):
        self.assertEqual(self.driver.execute("return location.href;"), "tessellane://localhost/index.html")
        outcome = self.driver.execute(
            "try { eval('1 + 1'); return 'evaluated'; } catch (e) { return e.name; }")
        self.assertEqual(outcome, "EvalError")
        # The page's own module ran under that policy and drew the interface.
        harness.wait_for(lambda: self.driver.execute("return document.getElementById('root').children.length > 0;"),
                         20, "the page's interface")

    def test_refusals_reach_the_page_as_their_texts(self):
        cases = [
            ("plugin:fs|write_file", {"path": "/tmp/x", "data": []}, "Command plugin:fs|write_file not allowed by ACL"),
            ("plugin:window|set_title", {"title": "x"}, "Command plugin:window|set_title not allowed by ACL"),
            ("plugin:Window|close", {}, "Command plugin:Window|close not allowed by ACL"),
            ("no_such_command", {}, "Command no_such_command not found"),
            ("list_patients ", {}, "Command list_patients  not found"),
        ]
        for cmd, args, text in cases:
            with self.subTest(cmd=cmd):
                self.assertEqual(self.driver.invoke(cmd, args), {"error": text})

    def test_file_system_scope_refuses_every_path(self):
        answer = self.driver.invoke("plugin:fs|read_text_file", {"path": self.home.log_file})
        self.assertIn("forbidden path", answer["error"])

    def test_built_in_modules_answer(self):
        self.assertEqual(self.driver.invoke("plugin:app|version"), {"ok": "0.1.0"})
        self.assertEqual(self.driver.invoke("plugin:app|identifier"), {"ok": "com.tessellane.app"})
        self.assertEqual(self.driver.invoke("plugin:window|title"), {"ok": "Tessellane"})
        self.assertEqual(self.driver.invoke("plugin:window|is_fullscreen"), {"ok": False})
        self.assertIn("not supported", self.driver.invoke("plugin:menu|new")["error"])

    def test_events_reach_listeners_until_unlisten(self):
        script = """
            var done = arguments[arguments.length - 1];
            var api = window.__TESSELLANE__;
            var seen = [];
            api.listen('probe', function (e) { seen.push(e); }).then(function (id) {
              return api.emit('probe', {n: 1}).then(function () { return api.unlisten(id); });
            }).then(function () { return api.emit('probe', {n: 2}); })
              .then(function () { setTimeout(function () { done(seen); }, 300); },
                    function (e) { done({error: e}); });
        """
        self.assertEqual(self.driver.execute_async(script), [{"event": "probe", "payload": {"n": 1}}])

    def test_page_log_records_at_info_and_above_only(self):
        self.assertEqual(self.driver.invoke("plugin:log|log", {"level": 2, "message": "debug-record"}), {"ok": None})
        self.assertEqual(self.driver.invoke("plugin:log|log", {"level": 3, "message": "info-record"}), {"ok": None})
        with open(self.home.log_file) as f:
            text = f.read()
        self.assertNotIn("debug-record", text)
        self.assertRegex(text, r"\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\]\[webview\]\[INFO\] info-record\n")

    def test_log_file_is_begun_anew_before_it_would_pass_the_limit(self):
        message = "r" * 990
        for _ in range(45):
            self.driver.invoke("plugin:log|log", {"level": 4, "message": message})
        size = os.path.getsize(self.home.log_file)
        self.assertLessEqual(size, 40000)
        self.assertLess(size, 45 * 990)

    def test_create_patient_then_list_patients(self):
        created = self.driver.invoke("create_patient", {"input": {"first_name": " Ada ", "last_name": "Byron"}})
        self.assertIn("ok", created, created)
        patient = created["ok"]
        self.assertEqual(patient["first_name"], "Ada")
        listed = self.driver.invoke("list_patients", {"includeArchived": False})
        self.assertIn(patient["id"], [p["id"] for p in listed["ok"]])
        self.assertEqual(self.driver.invoke("create_patient", {"input": {"first_name": " ", "last_name": ""}}),
                         {"error": "patient needs a name"})


if __name__ == "__main__":
    unittest.main()
