#pragma once
#include <string_view>

#include "platform/acl/permission_authority.hpp"

namespace qv::bridge {

// The scheme of the application's own pages, served from the embedded assets.
inline constexpr char kLocalScheme[] = "quorvane";

// The page's origin as the grants see it: a page of the local scheme, or a remote page with its
// full address. An address that does not parse is remote and so matches no remote grant.
[[nodiscard]] acl::PageOrigin page_origin(std::string_view committed_address);

}  // namespace qv::bridge
