#include "platform/acl/permission_authority.hpp"

#include <optional>
#include <utility>

namespace qv::acl {

std::string not_allowed_text(std::string_view key) {
  std::string text = "Command ";
  text.append(key).append(" not allowed by ACL");
  return text;
}

PermissionAuthority::PermissionAuthority(ManifestMap manifests, GrantSet grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {}

namespace {

bool any_matches(const std::vector<web::GlobPattern>& patterns, std::string_view label) {
  for (const web::GlobPattern& pattern : patterns)
    if (pattern.matches(label)) return true;
  return false;
}

}  // namespace

std::expected<std::vector<const GrantEntry*>, std::string> PermissionAuthority::check(
    std::string_view key, std::string_view window_label, std::string_view webview_label,
    const PageOrigin& origin) const {
  const bool local = origin.kind == PageOrigin::Kind::Local;
  if (key == kInternalChannelCommand) return std::vector<const GrantEntry*>{};
  // The program's own commands go ungranted only from local pages, and only when the grants
  // say they need no grant.
  if (!key.starts_with("plugin:") && !grants_.checks_app_commands && local)
    return std::vector<const GrantEntry*>{};
  if (grants_.denied_commands.contains(key)) return std::unexpected(not_allowed_text(key));

  const auto found = grants_.allowed_commands.find(key);
  if (found == grants_.allowed_commands.end()) return std::unexpected(not_allowed_text(key));

  // The page's address is parsed at most once, and only if a remote entry asks for it.
  std::optional<std::optional<web::UrlComponents>> address;
  std::vector<const GrantEntry*> admitted;
  for (const GrantEntry& entry : found->second) {
    if (const GrantOrigin::Remote* remote = entry.origin.remote()) {
      if (local) continue;
      if (!address) address = web::url_components(origin.url);
      if (!*address || !remote->url_pattern.test(**address)) continue;
    } else if (!local) {
      continue;
    }
    if (any_matches(entry.webview_patterns, webview_label) ||
        any_matches(entry.window_patterns, window_label))
      admitted.push_back(&entry);
  }
  if (admitted.empty()) return std::unexpected(not_allowed_text(key));
  return admitted;
}

}  // namespace qv::acl
