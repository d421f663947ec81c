#pragma once
#include <string_view>

#include "platform/acl/grant.hpp"
#include "platform/acl/permission.hpp"

namespace qv::context {

// The grants of the main window: every command that the permissions in force allow, once for
// the local origin and once for HTTPS pages under the endpoint. Throws std::runtime_error if a
// pattern does not compile.
[[nodiscard]] acl::GrantSet build_grant_set(std::string_view web_app_endpoint);

// The same, resolved against an already built catalogue (saves building it twice).
[[nodiscard]] acl::GrantSet build_grant_set(std::string_view web_app_endpoint,
                                            const acl::ManifestMap& manifests);

}  // namespace qv::context
