#include "framework/app_internal.hpp"

namespace tessellane::framework {

// WebKitGTK 2.50.6 cannot give the program a posted body that refers to a blob (a Blob, a File,
// a FormData holding one): webkit_uri_scheme_request_get_http_body resolves such a body through
// the engine's blob registry, which exists only in its other processes, and in ours it reads
// through a null pointer (SIGSEGV at 0x28). Nothing the engine hands us tells such a body from
// plain bytes beforehand, so the page reads every body it posts to the program into bytes
// before it is sent; the call then gets its answer, or the refusal of arguments that are not
// JSON. The engine already reads an XMLHttpRequest's body in the page and sends no beacon to
// our scheme; workers get no injected script, but only the page's own scripts may start one,
// and those post bytes. It can go when the engine reads a blob body in the program's process.
const char* const posted_body_script = R"js((function () {
  'use strict';
  var nativeFetch = window.fetch;

  function toProgram(url, method) {
    var verb = String(method || 'GET').toUpperCase();
    return String(url).slice(0, 4).toLowerCase() === 'ipc:' && verb !== 'GET' && verb !== 'HEAD';
  }

  function fetchedUrl(input) {
    if (input instanceof Request) return input.url;
    try {
      return new URL(String(input), document.baseURI).href;
    } catch (error) {
      return '';
    }
  }

  window.fetch = function fetch(input, init) {
    var method = init && init.method !== undefined ? init.method : input instanceof Request ? input.method : 'GET';
    if (!toProgram(fetchedUrl(input), method)) return nativeFetch.apply(this, arguments);
    var request;
    try {
      request = new Request(input, init);
    } catch (error) {
      return Promise.reject(error);
    }
    return request.arrayBuffer().then(function (bytes) {
      return nativeFetch.call(window, request.url, {
        method: request.method, headers: request.headers, body: bytes, signal: request.signal,
        mode: request.mode, credentials: request.credentials, cache: request.cache, redirect: request.redirect
      });
    });
  };
})();)js";

}  // namespace tessellane::framework
