#include "platform/bridge/call_router.hpp"

#include "platform/bridge/command_key.hpp"

namespace qv::bridge {

CallRouter::CallRouter(Routes routes, std::string label, EventModule::Deliver deliver)
    : routes_(std::move(routes)), label_(label), events_(std::move(label), std::move(deliver)) {}

void CallRouter::route(std::string key, nlohmann::json args, const acl::PageOrigin& origin,
                       const app::ResponderPtr& responder) {
  auto admitted = routes_.authority->check(key, label_, label_, origin);
  if (!admitted) return responder->reject_text(admitted.error());
  app::CommandRequest request{key, std::move(args), routes_.state, std::move(*admitted), responder};
  if (!dispatch(key, request)) responder->reject_text(app::command_not_found_text(key));
}

bool CallRouter::dispatch(const std::string& key, app::CommandRequest& request) {
  const CommandKey target = parse_command_key(key);
  switch (target.kind) {
    case CommandKey::Kind::App:
      return (*routes_.handler)(std::move(request));
    case CommandKey::Kind::Malformed:
      return false;
    case CommandKey::Kind::Plugin:
      break;
  }
  // Plug-ins see the bare command name, and their argument texts name it.
  request.command = std::string(target.command);
  if (target.plugin == "event") return events_.handle(target.command, request);
  for (auto& plugin : *routes_.plugins)
    if (plugin->name() == target.plugin) return plugin->handle(target.command, request);
  return false;
}

}  // namespace qv::bridge
