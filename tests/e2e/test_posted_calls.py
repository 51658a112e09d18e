"""Calls posted to the ipc scheme with their arguments as the body, as the page's workers send them."""

import json
import os
import unittest

import harness

# Posts each call from the page itself: [status, reply] per call, or [0, error text].
POST = """
var done = arguments[arguments.length - 1];
Promise.all(arguments[0].map(function (c) {
  return fetch(c[0], {method: 'POST', body: c[1]}).then(
    function (r) { return r.text().then(function (t) { return [r.status, t ? JSON.parse(t) : null]; }); },
    function (e) { return [0, String(e)]; });
})).then(done);
"""

# Runs the page's own file worker on a file of n bytes (byte i is i % 256): its answer.
WORKER = """
var done = arguments[arguments.length - 1];
var path = arguments[0], n = arguments[1];
var src = Array.prototype.map.call(document.scripts, function (s) { return s.src; }).filter(Boolean)[0];
fetch(src).then(function (r) { return r.text(); }).then(function (text) {
  var name = /saveWorker-[\\w-]+\\.js/.exec(text)[0];
  var worker = new Worker(new URL('/assets/' + name, location.href), {type: 'module'});
  var bytes = new Uint8Array(n);
  for (var i = 0; i < n; i++) bytes[i] = i % 256;
  worker.onmessage = function (e) { if ('sending' in e.data) return; worker.terminate(); done(e.data); };
  worker.onerror = function (e) { done({error: 'worker: ' + e.message}); };
  worker.postMessage({path: path, bytes: bytes}, [bytes.buffer]);
}).catch(function (e) { done({error: String(e)}); });
"""

CALL = "ipc://localhost/call/"
REJECTED = "rejected in the page"


def parts(command, call, texts):
    """The posts of one call cut into the given texts."""
    return [(CALL + "%s?call=%s&part=%d&of=%d" % (command, call, k, len(texts)), t) for k, t in enumerate(texts, 1)]


def cut(text, n):
    size = -(-len(text) // n)
    return [text[i:i + size] for i in range(0, len(text), size)]


# The call args (a JSON text with \u escapes left for the page to read) made on both roads: the
# page's invoke and a post with the same arguments. [invoke's outcome, the posted reply].
BOTH_ROADS = """
var done = arguments[arguments.length - 1];
var cmd = arguments[0], args = JSON.parse(arguments[1]);
var text = JSON.stringify(args);
window.__TESSELLANE__.invoke(cmd, args).then(function (v) { return {ok: v}; }, function (e) { return {error: e}; })
  .then(function (invoked) {
    return fetch('ipc://localhost/call/' + cmd, {method: 'POST', body: text})
      .then(function (r) { return r.json(); }).then(function (posted) { done([invoked, posted]); });
  }).catch(function (e) { done(String(e)); });
"""

# A message on the page's channel that no JSON.stringify writes: what the channel answers.
RAW_MESSAGE = """
var done = arguments[arguments.length - 1];
window.webkit.messageHandlers.tessellane.postMessage(arguments[0]).then(
  function (reply) { done({reply: reply === undefined ? 'undefined' : reply}); },
  function (e) { done({rejected: String(e)}); });
"""


# Posts get_data_file_path with each named kind of body: [status, reply] per kind, or [0, error text].
BODIES = """
var done = arguments[arguments.length - 1];
var url = 'ipc://localhost/call/get_data_file_path';
function bytes() { return new TextEncoder().encode('{}'); }
function form(withFile) {
  var f = new FormData();
  f.append('a', '1');
  if (withFile) f.append('f', new File(['{}'], 'args.json'));
  return f;
}
var make = {
  text: function () { return fetch(url, {method: 'POST', body: '{}'}); },
  typedArray: function () { return fetch(url, {method: 'POST', body: bytes()}); },
  arrayBuffer: function () { return fetch(url, {method: 'POST', body: bytes().buffer}); },
  dataView: function () { return fetch(url, {method: 'POST', body: new DataView(bytes().buffer)}); },
  blob: function () { return fetch(url, {method: 'POST', body: new Blob(['{}'])}); },
  typedBlob: function () { return fetch(url, {method: 'POST', body: new Blob(['{}'], {type: 'application/json'})}); },
  emptyBlob: function () { return fetch(url, {method: 'POST', body: new Blob([])}); },
  largeBlob: function () { return fetch(url, {method: 'POST', body: new Blob(['{"n":"' + 'x'.repeat(1 << 20) + '"}'])}); },
  file: function () { return fetch(url, {method: 'POST', body: new File(['{}'], 'args.json')}); },
  formData: function () { return fetch(url, {method: 'POST', body: form(false)}); },
  formDataWithFile: function () { return fetch(url, {method: 'POST', body: form(true)}); },
  searchParams: function () { return fetch(url, {method: 'POST', body: new URLSearchParams('a=1')}); },
  stream: function () {
    var body = new ReadableStream({start: function (c) { c.enqueue(bytes()); c.close(); }});
    return fetch(url, {method: 'POST', body: body, duplex: 'half'});
  },
  requestWithBlob: function () { return fetch(new Request(url, {method: 'POST', body: new Blob(['{}'])})); },
  xhrWithBlob: function () {
    return new Promise(function (resolve) {
      var x = new XMLHttpRequest();
      x.open('POST', url);
      x.onload = function () { resolve({status: x.status, text: function () { return Promise.resolve(x.responseText); }}); };
      x.onerror = function () { resolve(Promise.reject('xhr failed')); };
      x.send(new Blob(['{}']));
    });
  }
};
Promise.all(arguments[0].map(function (kind) {
  var sent;
  try { sent = make[kind](); } catch (e) { return [0, String(e)]; }
  return sent.then(
    function (r) { return r.text().then(function (t) { return [r.status, t ? JSON.parse(t) : null]; }); },
    function (e) { return [0, String(e)]; });
})).then(done);
"""


class PostedCallTest(harness.SharedPageTest):
    def post(self, *calls):
        return self.driver.execute_async(POST, [list(c) for c in calls])

    def post_in_turn(self, *calls):
        """Each call after the answer to the one before, as the worker sends parts."""
        return [self.post(c)[0] for c in calls]

    def save_args(self, name, contents):
        path = os.path.join(self.home.root, name)
        return path, json.dumps({"path": path, "contents": contents}, separators=(",", ":"))

    def test_a_posted_call_is_answered_by_the_command_table(self):
        created = self.driver.invoke("create_patient", {"input": {"first_name": "Ana", "last_name": "Post"}})["ok"]
        [got, missing, refused] = self.post(
            (CALL + "get_patient", '{"id":"%s"}' % created["id"]),
            (CALL + "get_patient", '{"id":"nobody"}'),
            (CALL + "get_patient", "{"))
        self.assertEqual(got, [200, {"ok": True, "value": created}])
        self.assertEqual(missing[0], 200)
        self.assertFalse(missing[1]["ok"])
        self.assertEqual(refused, [200, {"ok": False, "error": "malformed IPC message"}])

    def test_a_call_that_cannot_be_read_is_refused_on_both_roads_and_runs_nothing(self):
        path = os.path.join(self.home.root, "unread.bin")
        malformed = {"error": "malformed IPC message"}
        for args in ['{"path":"%s","contents":[1],"note":"\\ud800"}' % path,
                     '{"path":"%s","contents":[1],"note":"\\udc00 after"}' % path]:
            with self.subTest(args=args):
                invoked, posted = self.driver.execute_async(BOTH_ROADS, "save_binary_file", args)
                self.assertEqual(invoked, malformed)
                self.assertEqual(posted, {"ok": False, **malformed})
        self.assertFalse(os.path.exists(path))
        # A number past the double's range reaches the native side only as text, never by JSON.stringify.
        self.assertEqual(self.driver.execute_async(RAW_MESSAGE, '{"cmd":"get_data_file_path","args":{"n":1e400}}'),
                         {"reply": json.dumps({"ok": False, "error": "malformed IPC message"},
                                              separators=(",", ":"))})
        self.assertEqual(self.post((CALL + "get_data_file_path", '{"n":1e400}')),
                         [[200, {"ok": False, "error": "malformed IPC message"}]])
        # The page goes on answering after them.
        self.assertIn("ok", self.driver.invoke("get_data_file_path", {}))

    def test_every_kind_of_body_gets_an_answer_or_a_refusal(self):
        path = self.driver.invoke("get_data_file_path", {})["ok"]
        answered = [200, {"ok": True, "value": path}]
        malformed = [200, {"ok": False, "error": "malformed IPC message"}]
        cases = [
            ("text", answered), ("typedArray", answered), ("arrayBuffer", answered), ("dataView", answered),
            ("blob", answered), ("typedBlob", answered), ("emptyBlob", answered), ("largeBlob", answered),
            ("file", answered), ("formData", malformed), ("searchParams", malformed), ("stream", answered),
            ("requestWithBlob", answered), ("xhrWithBlob", answered),
            # The engine cannot read a form's file in the page either: the fetch fails there.
            ("formDataWithFile", REJECTED),
        ]
        got = self.driver.execute_async(BODIES, [kind for kind, _ in cases])
        for (kind, expected), outcome in zip(cases, got):
            with self.subTest(kind=kind):
                if expected is REJECTED:
                    self.assertEqual(outcome[0], 0, outcome)
                else:
                    self.assertEqual(outcome, expected)
        self.assertIn("ok", self.driver.invoke("get_data_file_path", {}))

    def test_only_the_applications_commands_at_a_call_address_are_posted(self):
        [plugin, unknown, elsewhere] = self.post(
            (CALL + "plugin:app|version", "{}"), (CALL + "no_such_command", "{}"), ("ipc://localhost/get_patient", "{}"))
        self.assertEqual(plugin, [200, {"ok": False, "error": "no such call address"}])
        self.assertEqual(unknown, [200, {"ok": False, "error": "Command no_such_command not found"}])
        self.assertEqual(elsewhere[0], 0)

    def test_a_call_posted_in_parts_is_made_once_its_last_part_is_in(self):
        path, args = self.save_args("parts.bin", list(range(256)) * 3)
        answers = self.post_in_turn(*parts("save_binary_file", "p1", cut(args, 5)))
        self.assertEqual(answers[:-1], [[200, {"ok": True, "received": k}] for k in range(1, 5)])
        self.assertEqual(answers[-1], [200, {"ok": True, "value": None}])
        with open(path, "rb") as f:
            self.assertEqual(f.read(), bytes(range(256)) * 3)
        # A refusal of the command itself comes with the last part, as for a whole call.
        _, bad = self.save_args("bad.bin", [1, 256])
        self.assertEqual(self.post_in_turn(*parts("save_binary_file", "p2", cut(bad, 2)))[-1][1]["ok"], False)

    def test_a_part_out_of_order_or_of_an_earlier_page_is_refused_and_nothing_is_written(self):
        path, args = self.save_args("refused.bin", [7] * 100)
        [a, b, c] = parts("save_binary_file", "q1", cut(args, 3))
        missing = self.post_in_turn(a, c, b)
        self.assertEqual(missing[0], [200, {"ok": True, "received": 1}])
        self.assertEqual(missing[1], [200, {"ok": False, "error": "part 3 of 3 of call q1 arrived out of order "
                                                                    "(part 2 was due); the call was dropped"}])
        self.assertEqual(missing[2], [200, {"ok": False, "error": "part 2 of 3 of call q1 arrived out of order "
                                                                    "(part 1 was due); nothing was done"}])
        # The page loads again between two parts: the new document does not finish the old one's call.
        [a, b] = parts("save_binary_file", "q2", cut(args, 2))
        self.assertEqual(self.post(a), [[200, {"ok": True, "received": 1}]])
        self.driver.reload()
        self.assertEqual(self.post(b)[0][1]["ok"], False)
        self.assertFalse(os.path.exists(path))
        self.assertEqual(self.post(("ipc://localhost/call/save_binary_file?call=q3&part=1", args)),
                         [[200, {"ok": False, "error": "no such call address"}]])
        self.assertFalse(os.path.exists(path))

    def test_the_pages_worker_hands_a_large_file_over_whole(self):
        path = os.path.join(self.home.root, "study.csv")
        # Some 11 MB of arguments: three parts.
        n = 3 * 1024 * 1024 + 17
        self.assertEqual(self.driver.execute_async(WORKER, path, n), {"ok": True})
        with open(path, "rb") as f:
            written = f.read()
        self.assertEqual(len(written), n)
        self.assertEqual(written, bytes(i % 256 for i in range(n)))
        data_file = self.driver.invoke("get_data_file_path", {})["ok"]
        answer = self.driver.execute_async(WORKER, data_file, 2 * 1024 * 1024)
        self.assertIn("error", answer)


if __name__ == "__main__":
    unittest.main()
