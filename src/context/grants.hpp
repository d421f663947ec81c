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

// Opens the parts a remote pattern leaves empty: an empty or absent query or fragment, and an
// empty, absent or "/" path, match anything.
[[nodiscard]] web::UrlPatternInit widen_remote_pattern(web::UrlPatternInit init);

// The remote origin of the grants: HTTPS pages on the endpoint's host, any path.
[[nodiscard]] acl::GrantOrigin::Remote remote_origin(std::string_view web_app_endpoint);

}  // namespace qv::context
