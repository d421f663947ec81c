#pragma once
#include <string_view>

#include "platform/acl/permission.hpp"

namespace qv::context {

// The name under which the application manifest offers the query of the shell's own version.
inline constexpr std::string_view kShellVersionCommand = "shell_version";

// The fifteen permission manifests of the catalogue, every list in its fixed order.
[[nodiscard]] acl::ManifestMap permission_manifests();

}  // namespace qv::context
