#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/acl/permission_authority.hpp"
#include "platform/app/app_builder.hpp"
#include "platform/bridge/event_module.hpp"

namespace qv::bridge {

// Where the calls that pass the grant check go. Everything here outlives the router.
struct Routes {
  const acl::PermissionAuthority* authority = nullptr;
  std::shared_ptr<const app::ManagedState> state;
  std::vector<std::unique_ptr<app::Plugin>>* plugins = nullptr;
  const app::CommandHandler* handler = nullptr;
};

// Decides what one page call of one web view reaches: the grant check for the page's origin
// first, then the event module, a plug-in, or the program's command handler. Every call gets
// exactly one answer through its responder; a key that nothing takes is answered
// "Command <key> not found".
class CallRouter {
 public:
  CallRouter(Routes routes, std::string label, EventModule::Deliver deliver);

  void route(std::string key, nlohmann::json args, const acl::PageOrigin& origin,
             const app::ResponderPtr& responder);

  // The web view's event module: the shell's own events go out through it.
  [[nodiscard]] EventModule& events() { return events_; }

 private:
  // Hands an admitted call to its handler; false when none takes it.
  bool dispatch(const std::string& key, app::CommandRequest& request);

  Routes routes_;
  std::string label_;
  EventModule events_;
};

}  // namespace qv::bridge
