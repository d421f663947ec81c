#include "platform/gtk/bridge.hpp"

#include <exception>

#include "platform/bridge/page_call.hpp"
#include "platform/bridge/page_origin.hpp"
#include "platform/bridge/page_scripts.hpp"
#include "platform/bridge/script_scope.hpp"

namespace qv::gtk {
namespace {

using bridge::kBridgeHandler;
using bridge::kBridgeWorld;

// Adds a script for the top frame of the pages that the allow list (null: every page) names.
void add_script(WebKitUserContentManager* manager, std::string_view source, const char* world,
                const gchar* const* allow_list) {
  const std::string text(source);
  constexpr auto kFrames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto kWhen = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(text.c_str(), kFrames, kWhen, world, allow_list,
                                               nullptr)
            : webkit_user_script_new(text.c_str(), kFrames, kWhen, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// The one answer of a page call. Whoever holds the responder may answer from any thread; the
// answer then travels to the main loop. A call whose responder is dropped unanswered still gets
// a rejection, so no page promise waits forever.
class PendingAnswer {
 public:
  PendingAnswer(Bridge* bridge, std::uint64_t page, WebKitScriptMessageReply* reply,
                JSCContext* js_context)
      : bridge_(bridge),
        page_(page),
        reply_(webkit_script_message_reply_ref(reply)),
        js_context_(JSC_CONTEXT(g_object_ref(js_context))) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  ~PendingAnswer() {
    if (reply_) send("{\"ok\":false,\"value\":\"the command ended without an answer\"}");
  }

  void send(std::string text) {
    if (!reply_) return;
    struct Delivery {
      Bridge* bridge;
      std::uint64_t page;
      WebKitScriptMessageReply* reply;
      JSCContext* js_context;
      std::string text;
    };
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* d = static_cast<Delivery*>(data);
          d->bridge->answer(d->page, d->reply, d->js_context, d->text);
          return G_SOURCE_REMOVE;
        },
        new Delivery{bridge_, page_, std::exchange(reply_, nullptr),
                     std::exchange(js_context_, nullptr), std::move(text)},
        [](gpointer data) { delete static_cast<Delivery*>(data); });
  }

 private:
  Bridge* bridge_;
  std::uint64_t page_;
  WebKitScriptMessageReply* reply_;
  JSCContext* js_context_;
};

}  // namespace

Bridge::Bridge(BridgeRoutes routes, std::string label)
    : authority_(routes.authority),
      router_(std::move(routes), std::move(label), [this](std::string event_json) {
        if (view_) run_script_in_world(view_, bridge::relay_emit_call(event_json), kBridgeWorld);
      }) {}

void Bridge::install(WebKitUserContentManager* manager,
                     std::span<const std::string> plugin_scripts) {
  const auto scope = bridge::bridge_script_scope(authority_->grants());
  std::vector<const gchar*> allow_list;
  if (scope) {
    for (const auto& pattern : *scope) allow_list.push_back(pattern.c_str());
    allow_list.push_back(nullptr);
  }
  const gchar* const* allowed = scope ? allow_list.data() : nullptr;
  add_script(manager, bridge::page_api_script(), nullptr, allowed);
  for (const auto& script : plugin_scripts) add_script(manager, script, nullptr, allowed);
  add_script(manager, bridge::relay_script(), kBridgeWorld, allowed);
  const std::string signal = std::string(kReplyMessageSignal) + kBridgeHandler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandler,
                                                                         kBridgeWorld);
}

void Bridge::attach(WebKitWebView* view) {
  view_ = view;
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
}

void Bridge::emit(std::string_view event, const nlohmann::json& payload) {
  router_.events().emit(event, payload);
}

void Bridge::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* owner = static_cast<Bridge*>(self);
  const char* uri = webkit_web_view_get_uri(view);
  owner->origin_ = bridge::page_origin(uri ? uri : "");
  ++owner->page_;
  owner->router_.events().clear();
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
  auto* owner = static_cast<Bridge*>(self);
  auto responder = owner->make_responder(reply, jsc_value_get_context(value));
  // Nothing thrown here may reach WebKit, and every call gets exactly one answer.
  try {
    const std::string text =
        jsc_value_is_string(value) ? take_gstring(jsc_value_to_string(value)) : "";
    auto call = bridge::read_page_call(text);
    if (!call) {
      responder->reject_text(std::string(bridge::kMalformedCallText));
      return TRUE;
    }
    owner->router_.route(std::move(call->command), std::move(call->args), owner->origin_,
                         responder);
  } catch (const std::exception& error) {
    responder->reject_text(error.what());
  } catch (...) {
    responder->reject_text("unknown error");
  }
  return TRUE;
}

app::ResponderPtr Bridge::make_responder(WebKitScriptMessageReply* reply, JSCContext* js_context) {
  auto pending = std::make_shared<PendingAnswer>(this, page_, reply, js_context);
  auto send = [pending](std::string text) { pending->send(std::move(text)); };
  return std::make_shared<app::Responder>(
      [send](std::string json_text) { send("{\"ok\":true,\"value\":" + json_text + "}"); },
      [send](nlohmann::json value) {
        send(nlohmann::json{{"ok", false}, {"value", std::move(value)}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace));
      });
}

void Bridge::answer(std::uint64_t page, WebKitScriptMessageReply* reply, JSCContext* js_context,
                    const std::string& text) {
  // The page that asked has been replaced: its answer has no one to go to.
  if (page == page_) {
    JSCValue* value = jsc_value_new_string(js_context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
  webkit_script_message_reply_unref(reply);
  g_object_unref(js_context);
}

}  // namespace qv::gtk
