/*
 * Routes each page call of one web view. The permission authority checks the call against the
 * committed page's origin, then the key is parsed and a request is built with the shared state and
 * the page's resource table. dispatch picks the event module, the resources module, a named
 * plug-in or the program's handler. commit_page resets origin, grant, listeners and resources
 * together.
 */
#include "platform/bridge/call_router.hpp"

#include "platform/bridge/command_key.hpp"
#include "platform/bridge/page_origin.hpp"
#include "platform/bridge/resources_module.hpp"

namespace qv::bridge {

CallRouter::CallRouter(Routes routes, std::string label, EventModule::Deliver deliver)
    : routes_(std::move(routes)), label_(label), events_(std::move(label), std::move(deliver)) {}

void CallRouter::commit_page(std::string_view address) {
  origin_ = page_origin(address, routes_.local_origin);
  granted_ = routes_.authority->admits_page(label_, label_, origin_);
  events_.clear();
  // A call of the old page still in flight keeps the old table until it ends.
  resources_ = std::make_shared<app::ResourceTable>();
}

ScriptScope CallRouter::script_scope() const {
  return bridge_script_scope(routes_.authority->grants(), routes_.local_origin);
}

void CallRouter::route(PageCall call, const app::ResponderPtr& responder) {
  auto admitted = routes_.authority->check(call.command, label_, label_, origin_);
  // A refused call is answered with the authority's text and never reaches a handler.
  if (!admitted) return responder->reject_text(admitted.error());
  const CommandKey target = parse_command_key(call.command);
  app::CommandRequest request;
  // Plug-ins see the bare command name, and their argument texts name it.
  request.command =
      std::string(target.kind == CommandKey::Kind::Plugin ? target.command : call.command);
  request.args = std::move(call.args);
  request.state = routes_.state;
  request.matched_grants = std::move(*admitted);
  request.responder = responder;
  request.resources = resources_;
  // Unreadable arguments are refused only after the grant check and before dispatch, and only the
  // first one is named.
  if (!call.unreadable.empty()) {
    const UnreadableArgument& first = call.unreadable.front();
    return responder->reject_text(
        app::unreadable_argument_text(request.command, first.name, first.reason));
  }
  // The not-found text names the whole key as the page sent it, e.g. "plugin:fs|nope", not the
  // bare command.
  if (!dispatch(target, request)) responder->reject_text(app::command_not_found_text(call.command));
}

bool CallRouter::dispatch(const CommandKey& target, app::CommandRequest& request) {
  switch (target.kind) {
    case CommandKey::Kind::App:
      return (*routes_.handler)(std::move(request));
    case CommandKey::Kind::Malformed:
      return false;
    case CommandKey::Kind::Plugin:
      break;
  }
  // The shell's own "event" and "resources" modules are checked first, so a plug-in with either
  // name is never reached; among plug-ins, the first whose name matches takes the call.
  if (target.plugin == "event") return events_.handle(target.command, request);
  if (target.plugin == "resources") return handle_resources_command(target.command, request);
  for (auto& plugin : *routes_.plugins)
    if (plugin->name() == target.plugin) return plugin->handle(target.command, request);
  return false;
}

}  // namespace qv::bridge
