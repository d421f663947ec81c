/*
 * Splits permission member references and builds the keys under which commands are granted and
 * called.
 */
#include "platform/acl/permission.hpp"

namespace qv::acl {

MemberReference parse_member_reference(std::string_view member) {
  // The last colon splits, so "core:path:default" gives manifest "core:path".
  const std::size_t colon = member.rfind(':');
  if (colon == std::string_view::npos) return {{}, member};
  return {member.substr(0, colon), member.substr(colon + 1)};
}

std::string command_key(std::string_view manifest, std::string_view command) {
  if (manifest == kAppManifest) return std::string(command);
  constexpr std::string_view kCore = "core:";
  if (manifest.starts_with(kCore)) manifest.remove_prefix(kCore.size());
  std::string key;
  key.reserve(7 + manifest.size() + 1 + command.size());
  // Manifest "core:fs" and command "read" give "plugin:fs|read". The reserve counts 7 bytes for
  // "plugin:" and 1 for '|'.
  key.append("plugin:").append(manifest).append("|").append(command);
  return key;
}

}  // namespace qv::acl
