#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::bridge {

// The shell's answer to a message from the relay that holds a call id but is no call it can read.
inline constexpr std::string_view kMalformedCallText = "malformed page call";

// An argument the shell could not take from the page's text, and why.
struct UnreadableArgument {
  std::string name;
  std::string reason;
};

// One page call as the page's script sends it: {"id": n, "command": key, "args": {...}}.
struct PageCall {
  nlohmann::json id;  // an integer or a string; the answer carries it back
  std::string command;
  nlohmann::json args;  // an object, unless the page sent something else
  // Arguments left out of `args` because their text could not be read as it stands: nested too
  // deep, or holding a lone UTF-16 surrogate or bytes that are not UTF-8. The call is refused
  // with the argument error of the first.
  std::vector<UnreadableArgument> unreadable;
};

// A message that is no call. The id is there when one could be read, so that the page's call
// can be refused; without it the message is dropped.
struct MalformedCall {
  std::optional<nlohmann::json> id;
};

// Reads the message text of one page call. No part of the text is turned into a JSON value
// before its nesting is known to be within bounds, and no argument's bad text spoils the call.
[[nodiscard]] std::expected<PageCall, MalformedCall> read_page_call(std::string_view text);

// The answer for the call with this id, as the page's script reads it: {"id","ok","value"}.
// `value` is JSON text.
[[nodiscard]] std::string answer_text(const nlohmann::json& id, bool ok, std::string_view value);

}  // namespace qv::bridge
