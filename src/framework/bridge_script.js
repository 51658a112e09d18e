(function () {
  'use strict';
  if (window.__TESSELLANE__) {
    return;
  }
  var channel = window.webkit.messageHandlers.tessellane;
  var listeners = new Map();
  var nextListener = 1;

  function invoke(cmd, args) {
    var message;
    try {
      message = JSON.stringify({ cmd: cmd, args: args === undefined ? {} : args });
    } catch (error) {
      return Promise.reject(String(error));
    }
    return channel.postMessage(message).then(function (reply) {
      var answer = JSON.parse(reply);
      if (answer.ok) {
        return answer.value;
      }
      throw answer.error;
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
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, emit: emit, __dispatch: dispatch }),
    writable: false,
    configurable: false,
    enumerable: false
  });
})();
