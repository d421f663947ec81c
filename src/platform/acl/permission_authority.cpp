#include "platform/acl/permission_authority.hpp"

#include <utility>

namespace qv::acl {

std::string not_allowed_text(std::string_view key) {
  std::string text = "Command ";
  text.append(key).append(" not allowed by ACL");
  return text;
}

PermissionAuthority::PermissionAuthority(ManifestMap manifests, GrantSet grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {}

std::expected<std::vector<const GrantEntry*>, std::string> PermissionAuthority::check(
    std::string_view key, std::string_view, std::string_view, const PageOrigin&) const {
  return std::unexpected(not_allowed_text(key));
}

}  // namespace qv::acl
