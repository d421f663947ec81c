#pragma once
#include <string_view>

namespace qv::bridge {

// What a page call's key names: one of the program's own commands ("read_dropped_image"), or a
// command of a shell module or plug-in ("plugin:<name>|<command>"). A "plugin:" key without the
// bar names nothing.
struct CommandKey {
  enum class Kind { App, Plugin, Malformed } kind = Kind::Malformed;
  std::string_view plugin;   // Plugin: the module or plug-in name ("event", "fs")
  std::string_view command;  // App: the whole key; Plugin: the command after the bar
};

// Views into `key`, which must outlive the result.
[[nodiscard]] CommandKey parse_command_key(std::string_view key) noexcept;

}  // namespace qv::bridge
