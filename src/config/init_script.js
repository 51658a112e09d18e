(function () {
  'use strict';
  if (window.__TESSELLANE__) {
    return;
  }
  var channel = window.webkit.messageHandlers.tessellane;
  // The program answers only messages that carry its mark for this view's top document, which
  // no frame inside the page is given.
  var key = window.__TESSELLANE_KEY__;
  delete window.__TESSELLANE_KEY__;
  var listeners = new Map();
  var nextListener = 1;

  // Resolves { value } for a reply carried in the message, { url } for one kept for a single
  // fetch (large replies: the message would copy and convert them twice).
  function invokeRaw(cmd, args) {
    var message;
    try {
      message = JSON.stringify({ cmd: cmd, args: args === undefined ? {} : args, key: key });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return channel.postMessage(message).then(function (reply) {
      var answer = JSON.parse(reply);
      if (!answer.ok) {
        throw answer.error;
      }
      return typeof answer.body === 'string' ? { url: answer.body } : { value: answer.value };
    });
  }

  function unreadable(error) {
    throw 'the reply could not be read: ' + (error && error.message ? error.message : String(error));
  }

  function invoke(cmd, args) {
    return invokeRaw(cmd, args).then(function (answer) {
      if (answer.url === undefined) {
        return answer.value;
      }
      return fetch(answer.url).then(function (response) {
        if (!response.ok) {
          throw new Error('status ' + response.status);
        }
        return response.json();
      }).catch(unreadable);
    });
  }

  function listen(event, callback) {
    var id = nextListener++;
    listeners.set(id, { event: event, callback: callback });
    return invoke('plugin:event|listen', { event: event, handler: id }).then(
      function () {
        return id;
      },
      function (error) {
        listeners.delete(id);
        throw error;
      }
    );
  }

  function unlisten(id) {
    var entry = listeners.get(id);
    listeners.delete(id);
    if (!entry) {
      return Promise.resolve();
    }
    return invoke('plugin:event|unlisten', { event: entry.event, eventId: id });
  }

  function emit(event, payload) {
    return invoke('plugin:event|emit', { event: event, payload: payload === undefined ? null : payload });
  }

  function dispatch(event, payload) {
    listeners.forEach(function (entry) {
      if (entry.event !== event) {
        return;
      }
      try {
        entry.callback({ event: event, payload: payload });
      } catch (error) {
        console.error(error);
      }
    });
  }

  Object.defineProperty(window, '__TESSELLANE__', {
    value: Object.freeze({ invoke: invoke, invokeRaw: invokeRaw, listen: listen, unlisten: unlisten, emit: emit, __dispatch: dispatch }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
