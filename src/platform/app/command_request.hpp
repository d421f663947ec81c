#pragma once
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/managed_state.hpp"
#include "platform/app/responder.hpp"

namespace qv::acl {
struct GrantEntry;
}

namespace qv::app {

// One page call as the bridge hands it to a command handler.
struct CommandRequest {
  std::string command;  // the key the page named, e.g. "read_dropped_image"
  nlohmann::json args;  // JSON object of named arguments
  std::shared_ptr<const ManagedState> state;
  std::vector<const acl::GrantEntry*> matched_grants;  // owned by the permission authority
  ResponderPtr responder;
};

// The bridge's own English texts for argument and state lookups. They name the argument and the
// command, and are answered before any check of the command runs.
[[nodiscard]] std::string missing_argument_text(std::string_view command, std::string_view key);
[[nodiscard]] std::string argument_type_text(std::string_view command, std::string_view key,
                                             std::string_view expected);
[[nodiscard]] std::string unmanaged_state_text(std::string_view command, std::string_view param);

// Reads a string argument; the error is the bridge's text above.
[[nodiscard]] std::expected<std::string, std::string> string_argument(const CommandRequest& request,
                                                                      std::string_view key);

// Reads a managed value for a command parameter; the error is the bridge's text above.
template <class T>
[[nodiscard]] std::expected<std::shared_ptr<T>, std::string> state_argument(
    const CommandRequest& request, std::string_view param) {
  std::shared_ptr<T> value = request.state ? request.state->get<T>() : nullptr;
  if (!value) return std::unexpected(unmanaged_state_text(request.command, param));
  return value;
}

// The bridge's text for a name that no handler took.
[[nodiscard]] std::string command_not_found_text(std::string_view command);

}  // namespace qv::app
