/*
 * Builds the runtime description the desktop shell reports and writes it as compact JSON, with the
 * version last and escaped as a JSON string.
 */
#include "shell/runtime_info.hpp"

#include "platform/web/json_string.hpp"

namespace qv::shell {

DesktopRuntimeInfo desktop_runtime_info() {
  return DesktopRuntimeInfo{.desktop = true, .version = std::string(APP_VERSION)};
}

std::string serialize_runtime_info(const DesktopRuntimeInfo& info) {
  // For example, version "1.2" gives {"desktop":true,"version":"1.2"}.
  std::string out =
      info.desktop ? R"({"desktop":true,"version":)" : R"({"desktop":false,"version":)";
  web::append_json_string(out, info.version);
  out += '}';
  return out;
}

}  // namespace qv::shell
