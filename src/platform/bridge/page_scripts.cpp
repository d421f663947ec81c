#include "platform/bridge/page_scripts.hpp"

#include <nlohmann/json.hpp>

#include "platform/bridge/page_origin.hpp"

namespace qv::bridge {
namespace {

// Both scripts talk only through events on the page's own document, carrying JSON text: a
// cross-origin iframe cannot dispatch on this document, and text crosses script worlds intact.
// The relay never listens to window "message" events, which any frame may post.

constexpr std::string_view kPageApi = R"js(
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
)js";

// The shell reads each message itself and answers with the call's id, or not at all when the
// message holds none; the relay passes text both ways without reading it.
constexpr std::string_view kRelay = R"js(
  const channel = window.webkit.messageHandlers.qvBridge;
  const answer = (detail) => document.dispatchEvent(new CustomEvent('qv-ipc-answer', { detail }));
  document.addEventListener('qv-ipc-call', (e) => {
    const text = e.detail;
    if (typeof text !== 'string') return;
    channel.postMessage(text).then(
        (reply) => { if (typeof reply === 'string' && reply !== '') answer(reply); },
        (err) => {
          let id;
          try { id = JSON.parse(text).id; } catch (_) { return; }
          if (id === undefined) return;
          answer(JSON.stringify({ id, ok: false, value: String(err && err.message ? err.message : err) }));
        });
  });
  globalThis.__qvRelayEmit = (text) =>
      document.dispatchEvent(new CustomEvent('qv-ipc-event', { detail: text }));
)js";

// The web view's injection patterns cannot name a port, so each script first checks that the
// page it runs in has an origin of the scope. At document start no script of the page has run
// yet, so the page's location is its own.
std::string scoped(const ScriptScope& scope, std::string_view body) {
  // The origins other than the local scheme, local or remote: a page's location either matches
  // one of them, port included, or gets nothing.
  nlohmann::json origins = nlohmann::json::array();
  for (const auto* list : {&scope.local_origins, &scope.remote})
    for (const auto& origin : *list)
      origins.push_back({{"protocol", origin.scheme + ":"},
                         {"hostname", origin.host},
                         {"port", origin.port ? nlohmann::json(*origin.port) : nlohmann::json()}});
  const nlohmann::json granted = {
      {"local", scope.local ? nlohmann::json(std::string(kLocalScheme) + ":") : nlohmann::json()},
      {"origins", std::move(origins)}};
  std::string script = "(() => {\n  const scope = ";
  script += granted.dump(-1, ' ', true);
  script += R"js(;
  const here = window.location;
  const granted = (scope.local !== null && here.protocol === scope.local) ||
      scope.origins.some((o) => here.protocol === o.protocol && here.hostname === o.hostname &&
                               (o.port === null || here.port === o.port));
  if (!granted) return;)js";
  script += body;
  script += "})();\n";
  return script;
}

}  // namespace

std::string page_api_script(const ScriptScope& scope) {
  return scoped(scope, kPageApi);
}

std::string relay_script(const ScriptScope& scope) {
  return scoped(scope, kRelay);
}

std::string relay_emit_call(std::string_view event_json) {
  // The event travels as a JSON string literal, so nothing in it is read as script.
  return std::string(kRelayEmitFunction) + "(" + nlohmann::json(std::string(event_json)).dump() +
         ");";
}

}  // namespace qv::bridge
