(() => {
  // Each call is one POST to ipc://localhost/<command>: a JSON body, or raw bytes for binary
  // payloads. A 2xx answer resolves with its JSON body, any other status rejects with it.
  const invoke = async (cmd, args = {}) => {
    const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
    const response = await fetch('ipc://localhost/' + encodeURIComponent(cmd), {
      method: 'POST',
      body: raw ? args : JSON.stringify(args),
      headers: { 'Content-Type': raw ? 'application/octet-stream' : 'application/json' },
    });
    const text = await response.text();
    const value = text === '' ? null : JSON.parse(text);
    if (!response.ok) throw value;
    return value;
  };
  Object.defineProperty(window, '__TESSELLANE_IPC__', {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
