#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qv::bridge {

// The shell's answer to a message from the relay that is not a page call it can read.
inline constexpr std::string_view kMalformedCallText = "malformed page call";

// One page call as the relay posts it: {"command": key, "args": {...}}.
struct PageCall {
  std::string command;
  nlohmann::json args;
};

// Reads the relay's message text; nullopt when it is not a call.
[[nodiscard]] std::optional<PageCall> read_page_call(std::string_view text);

}  // namespace qv::bridge
