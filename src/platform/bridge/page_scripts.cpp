#include "platform/bridge/page_scripts.hpp"

#include <nlohmann/json.hpp>

namespace qv::bridge {

// Both scripts talk only through events on the page's own document, carrying JSON text: a
// cross-origin iframe cannot dispatch on this document, and text crosses script worlds intact.
// The relay never listens to window "message" events, which any frame may post.

std::string_view page_api_script() {
  return R"js((() => {
  if (window.__QV_IPC__) return;
  const pending = new Map();
  const handlers = new Map();
  let nextId = 1;
  document.addEventListener('qv-ipc-answer', (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    const p = pending.get(m.id);
    if (!p) return;
    pending.delete(m.id);
    if (m.ok) p.resolve(m.value); else p.reject(m.value);
  });
  document.addEventListener('qv-ipc-event', (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    const h = handlers.get(m.handler);
    if (h) { try { h({ event: m.event, id: m.id, payload: m.payload }); } catch (err) { console.error(err); } }
  });
  const invoke = (command, args = {}) => new Promise((resolve, reject) => {
    const id = nextId++;
    let detail;
    try { detail = JSON.stringify({ id, command: String(command), args }); }
    catch (err) { reject(String(err)); return; }
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent('qv-ipc-call', { detail }));
  });
  const listen = async (event, handler) => {
    const hid = nextId++;
    handlers.set(hid, handler);
    let eventId;
    try {
      eventId = await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: hid });
    } catch (err) { handlers.delete(hid); throw err; }
    return () => { handlers.delete(hid); return invoke('plugin:event|unlisten', { event, eventId }); };
  };
  Object.defineProperty(window, '__QV_IPC__', {
    value: Object.freeze({ invoke, listen }), writable: false, configurable: false, enumerable: false,
  });
})();
)js";
}

std::string_view relay_script() {
  return R"js((() => {
  const channel = window.webkit.messageHandlers.qvBridge;
  const answer = (id, ok, value) => document.dispatchEvent(
      new CustomEvent('qv-ipc-answer', { detail: JSON.stringify({ id, ok, value }) }));
  document.addEventListener('qv-ipc-call', (e) => {
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    if (!m || typeof m !== 'object' || typeof m.command !== 'string') return;
    const args = m.args === undefined ? {} : m.args;
    channel.postMessage(JSON.stringify({ command: m.command, args })).then(
        (text) => {
          let r;
          try { r = JSON.parse(text); } catch (_) { r = { ok: false, value: 'malformed answer' }; }
          answer(m.id, r.ok, r.value);
        },
        (err) => answer(m.id, false, String(err && err.message ? err.message : err)));
  });
  globalThis.__qvRelayEmit = (text) =>
      document.dispatchEvent(new CustomEvent('qv-ipc-event', { detail: text }));
})();
)js";
}

std::string relay_emit_call(std::string_view event_json) {
  // The event travels as a JSON string literal, so nothing in it is read as script.
  return std::string(kRelayEmitFunction) + "(" + nlohmann::json(std::string(event_json)).dump() +
         ");";
}

}  // namespace qv::bridge
