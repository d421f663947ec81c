/*
 * Splits a key at the "plugin:" prefix and the first bar: "plugin:fs|a|b" gives plug-in "fs" and
 * command "a|b", while "plugin:fs" stays Malformed.
 */
#include "platform/bridge/command_key.hpp"

namespace qv::bridge {

CommandKey parse_command_key(std::string_view key) noexcept {
  constexpr std::string_view kPluginPrefix = "plugin:";
  if (!key.starts_with(kPluginPrefix)) return {CommandKey::Kind::App, {}, key};
  const std::string_view rest = key.substr(kPluginPrefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return {};
  return {CommandKey::Kind::Plugin, rest.substr(0, bar), rest.substr(bar + 1)};
}

}  // namespace qv::bridge
