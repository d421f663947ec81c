#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/acl/permission_authority.hpp"
#include "platform/app/app_builder.hpp"
#include "platform/app/resource_table.hpp"
#include "platform/bridge/command_key.hpp"
#include "platform/bridge/event_module.hpp"
#include "platform/bridge/page_call.hpp"
#include "platform/bridge/script_scope.hpp"

namespace qv::bridge {

// Where the calls that pass the grant check go. Everything here outlives the router.
struct Routes {
  const acl::PermissionAuthority* authority = nullptr;
  std::shared_ptr<const app::ManagedState> state;
  std::vector<std::unique_ptr<app::Plugin>>* plugins = nullptr;
  const app::CommandHandler* handler = nullptr;
  // The origin whose pages count as local beside the local scheme (the development server's in a
  // development build), as an origin's serialization; none in any other build.
  std::optional<std::string> local_origin = std::nullopt;
};

// Decides what the page calls of one web view reach: the grant check for the committed page's
// origin first, then the shell's event and resource modules, a plug-in, or the program's command
// handler. Every routed call gets exactly one answer through its responder; a key that nothing
// takes is answered "Command <key> not found".
class CallRouter {
 public:
  CallRouter(Routes routes, std::string label, EventModule::Deliver deliver);

  // The web view committed a page at this address. The listeners and open resources of the page
  // before are released: a page never reaches what another page left behind.
  void commit_page(std::string_view address);
  // Whether any grant admits the committed page. Before the first page, none does. A page that
  // none admits gets no answer at all: it should have no road to the program.
  [[nodiscard]] bool page_granted() const { return granted_; }
  [[nodiscard]] const acl::PageOrigin& page() const { return origin_; }
  // The pages that get the bridge's scripts: those that commit_page can find granted.
  [[nodiscard]] ScriptScope script_scope() const;

  void route(PageCall call, const app::ResponderPtr& responder);

  // The web view's event module: the shell's own events go out through it.
  [[nodiscard]] EventModule& events() { return events_; }

 private:
  // Hands an admitted call to its handler; false when none takes it.
  bool dispatch(const CommandKey& target, app::CommandRequest& request);

  Routes routes_;
  std::string label_;
  EventModule events_;
  acl::PageOrigin origin_{acl::PageOrigin::Kind::Remote, {}};
  bool granted_ = false;
  std::shared_ptr<app::ResourceTable> resources_ = std::make_shared<app::ResourceTable>();
};

}  // namespace qv::bridge
