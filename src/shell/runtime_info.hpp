#pragma once
#include <string>
#include <string_view>

namespace qv::shell {

// The client version the page sees; the same text as the configured version and the start
// address's "fresh" value.
inline constexpr std::string_view APP_VERSION = "0.1.6";

struct DesktopRuntimeInfo {
  bool desktop = true;
  std::string version;
};

// Tells the page it runs inside the desktop client. Takes no arguments and cannot fail.
[[nodiscard]] DesktopRuntimeInfo desktop_runtime_info();

// Compact JSON: {"desktop":true,"version":"0.1.6"}.
[[nodiscard]] std::string serialize_runtime_info(const DesktopRuntimeInfo& info);

}  // namespace qv::shell
