#pragma once
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/managed_state.hpp"
#include "platform/app/resource_table.hpp"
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
  std::shared_ptr<ResourceTable> resources;  // the calling page's open resources
};

// The bridge's own English texts for argument and state lookups. They name the argument and the
// command, and are answered before any check of the command runs.
[[nodiscard]] std::string missing_argument_text(std::string_view command, std::string_view key);
[[nodiscard]] std::string argument_type_text(std::string_view command, std::string_view key,
                                             std::string_view expected);
[[nodiscard]] std::string unmanaged_state_text(std::string_view command, std::string_view param);
// An argument whose text the bridge could not read (nested too deep, not Unicode text).
[[nodiscard]] std::string unreadable_argument_text(std::string_view command, std::string_view key,
                                                   std::string_view reason);

// Reads a string argument; the error is the bridge's text above.
[[nodiscard]] std::expected<std::string, std::string> string_argument(const CommandRequest& request,
                                                                      std::string_view key);

// Reads the argument "rid": an id of a resource that the page was handed, as the page wrote it.
[[nodiscard]] std::expected<std::uint64_t, std::string> resource_id_argument(
    const CommandRequest& request);
// The refusal of a resource id that names no open resource of the calling page.
[[nodiscard]] std::string invalid_resource_text(std::uint64_t rid);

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
