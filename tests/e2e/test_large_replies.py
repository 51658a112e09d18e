"""Replies too large for the script message: kept by the program, fetched once by the page."""

import unittest

import harness

# Text that JSON must escape or that is more than one byte in UTF-8, repeated past the size at
# which a reply is kept.
NOTES = 'Zeile "eins"\\ zwei\n\tü ß € 𝄞 \u2028 ' * 4000
PATIENTS = 40

RAW = """
var done = arguments[arguments.length - 1];
window.__TESSELLANE__.invokeRaw(arguments[0], arguments[1]).then(
  function (a) { done({ok: a}); }, function (e) { done({error: String(e)}); });
"""

# Fetches each address at once with the given method: the value each gave, or null for a failure.
FETCH = """
var done = arguments[arguments.length - 1];
var method = arguments[1];
Promise.all(arguments[0].map(function (url) {
  return fetch(url, {method: method}).then(
    function (r) { return r.ok ? r.json().then(function (v) { return {value: v}; }) : null; },
    function () { return null; });
})).then(done);
"""


class LargeReplyTest(harness.SharedPageTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.ids = []
        for n in range(PATIENTS):
            created = cls.driver.invoke("create_patient", {"input": {
                "first_name": "P%02d" % n, "last_name": "Large", "notes": NOTES}})
            cls.ids.append(created["ok"]["id"])

    def read_in_pieces(self):
        return {i: self.driver.invoke("get_patient", {"id": i})["ok"] for i in self.ids}

    def raw(self, cmd, args):
        return self.driver.execute_async(RAW, cmd, args)

    def fetch(self, urls, method="GET"):
        return self.driver.execute_async(FETCH, urls, method)

    def served(self, urls, method="GET"):
        """For each address, whether it served a value (without showing the value, which is large)."""
        return [answer is not None for answer in self.fetch(urls, method)]

    def test_a_large_reply_arrives_whole_through_invoke_and_through_its_address(self):
        pieces = self.read_in_pieces()
        self.assertEqual(pieces[self.ids[0]]["notes"], NOTES)
        listed = self.driver.invoke("list_patients", {"includeArchived": False})["ok"]
        self.assertEqual({p["id"]: p for p in listed}, pieces)

        url = self.raw("list_patients", {"includeArchived": False})["ok"]["url"]
        self.assertRegex(url, r"^ipc://localhost/[0-9a-f]{64}$")
        [fetched] = self.fetch([url])
        self.assertEqual({p["id"]: p for p in fetched["value"]}, pieces)

    def test_small_replies_and_refusals_keep_riding_in_the_message(self):
        self.assertEqual(self.raw("plugin:app|version", {}), {"ok": {"value": "0.1.0"}})
        self.assertEqual(self.raw("no_such_command", {}), {"error": "Command no_such_command not found"})

    def test_an_address_serves_one_get_of_itself_only(self):
        url = self.raw("list_patients", {"includeArchived": False})["ok"]["url"]
        token = url.rsplit("/", 1)[1]
        # None of these uses the reply up: the address itself still serves it afterwards.
        self.assertEqual(self.served([url], "POST"), [False])
        for address in ("ipc://localhost/" + "0" * 64, url + "0", url[:-1], "ipc://localhost/",
                        "ipc://elsewhere/" + token, "ipc://localhost/x/" + token):
            with self.subTest(address=address):
                self.assertEqual(self.served([address]), [False])
        self.assertEqual(sorted(self.served([url, url])), [False, True])

    def test_a_reply_kept_for_a_page_is_gone_once_the_page_loads_again(self):
        url = self.raw("list_patients", {"includeArchived": False})["ok"]["url"]
        self.driver.reload()
        self.assertEqual(self.served([url]), [False])

    def in_sandboxed_frame(self, script, *args):
        """Runs script in a sandboxed frame (origin "null") inside the page, then comes back."""
        driver = self.driver
        driver.execute("""
            var old = document.getElementById('e2e-frame');
            if (old) old.remove();
            var frame = document.createElement('iframe');
            frame.id = 'e2e-frame';
            frame.setAttribute('sandbox', 'allow-scripts');
            frame.srcdoc = '<p>inside</p>';
            document.body.appendChild(frame);""")
        frame = driver.wait_find("//iframe[@id='e2e-frame']")
        harness.wait_for(lambda: driver.execute(
            "var f = document.getElementById('e2e-frame'); return !!f && !!f.contentWindow;"), 10, "the frame")
        driver._request("POST", driver.url + "/frame", {"id": {"element-6066-11e4-a52e-4f735466cecf": frame}})
        try:
            self.assertEqual(driver.execute("return String(window.origin);"), "null")
            return driver.execute_async(script, *args)
        finally:
            driver._request("POST", driver.url + "/frame", {"id": None})

    def test_a_frame_inside_the_page_gets_no_answer_and_no_kept_reply(self):
        post = """
            var done = arguments[arguments.length - 1];
            window.webkit.messageHandlers.tessellane.postMessage(JSON.stringify(arguments[0])).then(
              function (r) { done({reply: r === undefined ? null : r}); },
              function (e) { done({error: String(e)}); });"""
        before = len(self.driver.invoke("list_patients", {"includeArchived": False})["ok"])
        for message in ({"cmd": "create_patient", "args": {"input": {"first_name": "Framed", "last_name": "X"}}},
                        {"cmd": "plugin:app|version", "args": {}},
                        {"cmd": "create_patient", "key": "guessed",
                         "args": {"input": {"first_name": "Framed", "last_name": "Y"}}}):
            with self.subTest(message=message["cmd"]):
                self.assertEqual(self.in_sandboxed_frame(post, message), {"reply": None})
        self.assertEqual(len(self.driver.invoke("list_patients", {"includeArchived": False})["ok"]), before)

        # An address that reached such a frame serves it nothing and stays whole for the page.
        url = self.raw("list_patients", {"includeArchived": False})["ok"]["url"]
        self.assertEqual(self.in_sandboxed_frame(FETCH, [url], "GET"), [None])
        self.assertEqual(self.served([url]), [True])


if __name__ == "__main__":
    unittest.main()
