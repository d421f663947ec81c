#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/acl/byte_order.hpp"

namespace qv::acl {

// Commands that a permission allows and denies, each list in its fixed order.
struct CommandLists {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// Scope entries are JSON values; absent and present-but-empty are different things.
struct ScopeLists {
  std::optional<std::vector<nlohmann::json>> allow;
  std::optional<std::vector<nlohmann::json>> deny;
};

struct Permission {
  std::string identifier;
  CommandLists commands;
  ScopeLists scope;
};

// A member is a bare identifier (same manifest) or "<manifest>:<identifier>".
struct PermissionSet {
  std::string identifier;
  std::string description;  // present, and empty throughout the catalogue
  std::vector<std::string> members;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;  // identifier "default" where present
  ByteMap<Permission> permissions;
  ByteMap<PermissionSet> permission_sets;
};

using ManifestMap = ByteMap<PermissionManifest>;

// A member reference split into its parts; `manifest` is empty for a bare identifier.
struct MemberReference {
  std::string_view manifest;
  std::string_view identifier;
};

// The qualified form names the manifest up to the last colon ("core:path:default").
[[nodiscard]] MemberReference parse_member_reference(std::string_view member);

// The command key under which a manifest's command is granted and called: the bare name for the
// program's own manifest, "plugin:<module>|<command>" otherwise ("core:" dropped from the module).
[[nodiscard]] std::string command_key(std::string_view manifest, std::string_view command);

// The name of the program's own manifest, whose commands are keyed by their bare names.
inline constexpr std::string_view kAppManifest = "__app-acl__";

}  // namespace qv::acl
