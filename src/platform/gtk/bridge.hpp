#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/acl/permission_authority.hpp"
#include "platform/app/app_builder.hpp"
#include "platform/gtk/event_module.hpp"
#include "platform/gtk/webkit_compat.hpp"

namespace qv::gtk {

// Where the bridge sends the calls that pass the grant check. Everything here outlives the bridge.
struct BridgeRoutes {
  const acl::PermissionAuthority* authority = nullptr;
  std::shared_ptr<const app::ManagedState> state;
  std::vector<std::unique_ptr<app::Plugin>>* plugins = nullptr;
  const app::CommandHandler* handler = nullptr;
};

// The page's origin as the grants see it: the local scheme, or a remote page with its address.
[[nodiscard]] acl::PageOrigin page_origin(std::string_view committed_address);

// The script bridge of one web view. Page calls arrive through the relay in the bridge world,
// are checked against the grants for the page's committed address, then routed to the event
// module, a plug-in or the program's command handler. Answers return on the main loop, whatever
// thread gives them, and are dropped when the page that asked has gone. Lives as long as its view.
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

  // On the main loop: hands one call's answer to the page that made the call, if it is still
  // there, and releases the reply.
  void answer(std::uint64_t page, WebKitScriptMessageReply* reply, JSCContext* js_context,
              const std::string& text);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);

  void route(std::string key, nlohmann::json args, const app::ResponderPtr& responder);
  [[nodiscard]] app::ResponderPtr make_responder(WebKitScriptMessageReply* reply,
                                                 JSCContext* js_context);

  BridgeRoutes routes_;
  std::string label_;
  EventModule events_;
  WebKitWebView* view_ = nullptr;
  std::string committed_address_;
  // Counts committed pages; an answer carries the count of the page that asked.
  std::uint64_t page_ = 0;
};

}  // namespace qv::gtk
