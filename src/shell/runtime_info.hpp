#pragma once
#include <string>
#include <string_view>

#include "build_config.hpp"

namespace qv::shell {

// The client version the page sees; the same text as the configured version and the start
// address's "fresh" value.
inline constexpr std::string_view APP_VERSION = build::kVersion;

struct DesktopRuntimeInfo {
  bool desktop = true;
  std::string version;
};

// Tells the page it runs inside the desktop client. Takes no arguments and cannot fail.
[[nodiscard]] DesktopRuntimeInfo desktop_runtime_info();

// Compact JSON: {"desktop":true,"version":"<APP_VERSION>"}.
[[nodiscard]] std::string serialize_runtime_info(const DesktopRuntimeInfo& info);

}  // namespace qv::shell
