/*
 * Builds the bridge's fixed English refusal texts by joining pieces, and reads the "rid" and
 * string arguments from a call's JSON args. When an argument is absent or of the wrong kind, the
 * reader returns one of those texts. Each reader returns std::expected, so the caller can reject
 * the call with the error string as it is.
 */
#include "platform/app/command_request.hpp"

namespace qv::app {

namespace {
// Appends the parts in order; an empty list yields an empty string.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out += p;
  return out;
}
}  // namespace

std::string missing_argument_text(std::string_view command, std::string_view key) {
  // For command "open" and key "path" this gives "invalid args `path` for command `open`: command
  // open missing required key path".
  return cat({"invalid args `", key, "` for command `", command, "`: command ", command,
              " missing required key ", key});
}

std::string argument_type_text(std::string_view command, std::string_view key,
                               std::string_view expected) {
  return cat(
      {"invalid args `", key, "` for command `", command, "`: invalid type, expected ", expected});
}

std::string unmanaged_state_text(std::string_view command, std::string_view param) {
  return cat({"state not managed for field `", param, "` on command `", command, "`"});
}

std::string unreadable_argument_text(std::string_view command, std::string_view key,
                                     std::string_view reason) {
  return cat({"invalid args `", key, "` for command `", command, "`: ", reason});
}

std::expected<std::uint64_t, std::string> resource_id_argument(const CommandRequest& request) {
  // Args that are not a JSON object are treated like a missing key.
  auto it = request.args.is_object() ? request.args.find("rid") : request.args.end();
  if (it == request.args.end())
    return std::unexpected(missing_argument_text(request.command, "rid"));
  // Ids are never negative; a number too large for any id is still read whole, so that it can
  // never name a smaller one.
  if (!it->is_number_integer() || (!it->is_number_unsigned() && it->get<std::int64_t>() < 0))
    return std::unexpected(argument_type_text(request.command, "rid", "a resource id"));
  // Reached only for non-negative integers, so the unsigned read keeps the page's number whole;
  // 4294967296 stays 4294967296.
  return it->get<std::uint64_t>();
}

std::string invalid_resource_text(std::uint64_t rid) {
  return cat({"resource id ", std::to_string(rid), " is invalid"});
}

std::expected<std::string, std::string> string_argument(const CommandRequest& request,
                                                        std::string_view key) {
  if (!request.args.is_object())
    return std::unexpected(missing_argument_text(request.command, key));
  auto it = request.args.find(key);
  // An explicit null counts as missing, not as a wrong type.
  if (it == request.args.end() || it->is_null())
    return std::unexpected(missing_argument_text(request.command, key));
  if (!it->is_string())
    return std::unexpected(argument_type_text(request.command, key, "a string"));
  return it->get<std::string>();
}

std::string command_not_found_text(std::string_view command) {
  return cat({"Command ", command, " not found"});
}

}  // namespace qv::app
