#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "platform/acl/permission_authority.hpp"

namespace qv::bridge {

// The scheme of the application's own pages, served from the embedded assets.
inline constexpr char kLocalScheme[] = "quorvane";

// The page's origin as the grants see it: a page of the local scheme, or a remote page with its
// full address. An address that does not parse is remote and so matches no remote grant. A page
// whose origin serializes to `local_origin` (the development server's, in a development build)
// is local too.
[[nodiscard]] acl::PageOrigin page_origin(std::string_view committed_address,
                                          const std::optional<std::string>& local_origin = {});

}  // namespace qv::bridge
