#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/bridge/call_router.hpp"
#include "platform/gtk/webkit_compat.hpp"

namespace qv::gtk {

using BridgeRoutes = bridge::Routes;

// The script bridge of one web view. Page calls arrive through the relay in the bridge world and
// go to the call router with the origin of the page's committed address. Answers return on the
// main loop, whatever thread gives them, and are dropped when the page that asked has gone.
// Lives as long as its view.
class Bridge {
 public:
  Bridge(BridgeRoutes routes, std::string label);
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // Installs the page scripts (the page API, then the plug-ins' scripts) and the relay on the
  // user content manager of a view about to be created, and registers the message handler.
  void install(WebKitUserContentManager* manager, std::span<const std::string> plugin_scripts);
  // Follows the view's page loads; call once the view exists.
  void attach(WebKitWebView* view);

  // Sends a shell event to the page's listeners of that name.
  void emit(std::string_view event, const nlohmann::json& payload);

  // Counts the pages committed in the view; an answer goes only to the page of its count.
  [[nodiscard]] std::uint64_t page() const { return page_; }

  // On the main loop: hands one call's answer to the page that made the call, if it is still
  // there, and releases the reply.
  void answer(std::uint64_t page, WebKitScriptMessageReply* reply, JSCContext* js_context,
              const std::string& text);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  // The responder of the call with this id; its answer carries the id back to the page.
  [[nodiscard]] app::ResponderPtr make_responder(WebKitScriptMessageReply* reply,
                                                 JSCContext* js_context, nlohmann::json id);

  bridge::CallRouter router_;
  WebKitWebView* view_ = nullptr;
  // Counts committed pages; an answer carries the count of the page that asked.
  std::uint64_t page_ = 0;
};

}  // namespace qv::gtk
