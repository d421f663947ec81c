/*
 * Connects a GTK web view to the command router. install injects the page API, the plug-in scripts
 * and the relay into granted pages, then listens for relay messages. attach follows page commits.
 * Each message is read as a page call and routed with a responder, whose answer travels back
 * through the main loop. A page counter rises on every commit, so answers meant for a replaced
 * page are dropped.
 */
#include "platform/gtk/bridge.hpp"

#include <exception>

#include "platform/bridge/page_call.hpp"
#include "platform/bridge/page_scripts.hpp"

namespace qv::gtk {
namespace {

using bridge::kBridgeHandler;
using bridge::kBridgeWorld;

// Adds a script for the top frame of the pages that the allow list names.
void add_script(WebKitUserContentManager* manager, const std::string& source, const char* world,
                const gchar* const* allow_list) {
  // Only the top frame gets the scripts, at document start, before any of the page's own scripts
  // run, so each script's scope check reads the page's real location.
  constexpr auto kFrames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  constexpr auto kWhen = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), kFrames, kWhen, world, allow_list,
                                               nullptr)
            : webkit_user_script_new(source.c_str(), kFrames, kWhen, allow_list, nullptr);
  // The manager keeps its own reference, so the local one is released.
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Releases a message that gets no answer: the relay ignores an empty reply.
void drop(WebKitScriptMessageReply* reply, JSCContext* js_context) {
  JSCValue* nothing = jsc_value_new_string(js_context, "");
  webkit_script_message_reply_return_value(reply, nothing);
  g_object_unref(nothing);
}

// The one answer of a page call. Whoever holds the responder may answer from any thread; the
// answer then travels to the main loop. A call whose responder is dropped unanswered still gets
// a rejection, so no page promise waits forever.
class PendingAnswer {
 public:
  // Takes its own references to the reply and the JS context, so both outlive the signal handler;
  // Bridge::answer releases them on the main loop.
  PendingAnswer(Bridge* bridge, std::uint64_t page, WebKitScriptMessageReply* reply,
                JSCContext* js_context, nlohmann::json id)
      : bridge_(bridge),
        page_(page),
        reply_(webkit_script_message_reply_ref(reply)),
        js_context_(JSC_CONTEXT(g_object_ref(js_context))),
        id_(std::move(id)) {}
  PendingAnswer(const PendingAnswer&) = delete;
  PendingAnswer& operator=(const PendingAnswer&) = delete;
  // A call dropped unanswered is rejected with a fixed message; once send has run, reply_ is null
  // and nothing more is sent.
  ~PendingAnswer() {
    if (reply_) send(false, "\"the command ended without an answer\"");
  }

  void send(bool ok, std::string_view value) {
    // Only the first send answers: it moves the reply and context into the delivery, so later
    // calls find reply_ null.
    if (!reply_) return;
    struct Delivery {
      Bridge* bridge;
      std::uint64_t page;
      WebKitScriptMessageReply* reply;
      JSCContext* js_context;
      std::string text;
    };
    // Queued on the default main context, and run at once if the caller already owns it; the
    // destroy notify frees the Delivery either way.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* d = static_cast<Delivery*>(data);
          d->bridge->answer(d->page, d->reply, d->js_context, d->text);
          return G_SOURCE_REMOVE;
        },
        new Delivery{bridge_, page_, std::exchange(reply_, nullptr),
                     std::exchange(js_context_, nullptr), bridge::answer_text(id_, ok, value)},
        [](gpointer data) { delete static_cast<Delivery*>(data); });
  }

 private:
  Bridge* bridge_;
  std::uint64_t page_;
  WebKitScriptMessageReply* reply_;
  JSCContext* js_context_;
  nlohmann::json id_;
};

}  // namespace

// Router events go to the relay's emit function in the bridge world of the attached view; before
// attach they are dropped.
Bridge::Bridge(BridgeRoutes routes, std::string label)
    : router_(std::move(routes), std::move(label), [this](std::string event_json) {
        if (view_) run_script_in_world(view_, bridge::relay_emit_call(event_json), kBridgeWorld);
      }) {}

void Bridge::install(WebKitUserContentManager* manager,
                     std::span<const std::string> plugin_scripts) {
  const auto scope = router_.script_scope();
  // An empty allow list would put the scripts into every page.
  if (scope.uri_patterns.empty()) return;
  // A NULL-terminated array of pointers into scope's strings, which stay alive through every
  // add_script call below.
  std::vector<const gchar*> allow_list;
  for (const auto& pattern : scope.uri_patterns) allow_list.push_back(pattern.c_str());
  allow_list.push_back(nullptr);
  add_script(manager, bridge::page_api_script(scope), nullptr, allow_list.data());
  for (const auto& script : plugin_scripts) add_script(manager, script, nullptr, allow_list.data());
  // The relay goes into the bridge world, where the page's main-world scripts cannot reach it.
  add_script(manager, bridge::relay_script(scope), kBridgeWorld, allow_list.data());
  const std::string signal = std::string(kReplyMessageSignal) + kBridgeHandler;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), this);
  // Registered in the bridge world, so only the relay can post to this handler.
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
  // Only a commit changes the page: the router learns the new address, and the counter moves on so
  // pending answers for the old page are discarded.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* owner = static_cast<Bridge*>(self);
  // A null URI becomes an empty address, which fails to parse and so counts as a remote page.
  const char* uri = webkit_web_view_get_uri(view);
  owner->router_.commit_page(uri ? uri : "");
  ++owner->page_;
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* value,
                            WebKitScriptMessageReply* reply, gpointer self) {
  auto* owner = static_cast<Bridge*>(self);
  JSCContext* js_context = jsc_value_get_context(value);
  app::ResponderPtr responder;
  // Nothing thrown here may reach WebKit, and every call that can be answered gets one answer.
  try {
    // A page that no grant admits gets nothing back, whatever it sends.
    if (!owner->router_.page_granted() || !jsc_value_is_string(value)) {
      drop(reply, js_context);
      return TRUE;
    }
    // A message that is no readable call is still answered when its id could be read; without an
    // id, it is dropped.
    auto call = bridge::read_page_call(take_gstring(jsc_value_to_string(value)));
    if (!call) {
      if (!call.error().id) {
        drop(reply, js_context);
        return TRUE;
      }
      responder = owner->make_responder(reply, js_context, std::move(*call.error().id));
      responder->reject_text(std::string(bridge::kMalformedCallText));
      return TRUE;
    }
    // The responder exists before routing, so an exception thrown inside route becomes a rejection
    // of this call rather than a lost promise.
    responder = owner->make_responder(reply, js_context, std::move(call->id));
    owner->router_.route(std::move(*call), responder);
  } catch (const std::exception& error) {
    if (responder)
      responder->reject_text(error.what());
    else
      drop(reply, js_context);
  } catch (...) {
    if (responder)
      responder->reject_text("unknown error");
    else
      drop(reply, js_context);
  }
  // TRUE tells WebKit that this handler owns the reply, which every path above has answered or
  // handed to a responder.
  return TRUE;
}

app::ResponderPtr Bridge::make_responder(WebKitScriptMessageReply* reply, JSCContext* js_context,
                                         nlohmann::json id) {
  // page_ is captured now, so an answer that arrives after another commit is recognised as stale.
  auto pending = std::make_shared<PendingAnswer>(this, page_, reply, js_context, std::move(id));
  // Both callbacks share one PendingAnswer: whichever runs first answers, and releasing the last
  // copy rejects a call left unanswered.
  return std::make_shared<app::Responder>(
      [pending](std::string json_text) { pending->send(true, json_text); },
      [pending](nlohmann::json value) {
        // Invalid UTF-8 in the rejection value is replaced rather than thrown.
        pending->send(false, value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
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
  // The references taken by PendingAnswer are released whether or not the answer was delivered.
  webkit_script_message_reply_unref(reply);
  g_object_unref(js_context);
}

}  // namespace qv::gtk
