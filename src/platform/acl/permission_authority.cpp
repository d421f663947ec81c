#include "platform/acl/permission_authority.hpp"

#include <algorithm>
#include <utility>

#include "platform/web/url.hpp"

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

bool labels_match(const GrantEntry& entry, std::string_view window_label,
                  std::string_view webview_label) {
  return any_matches(entry.webview_patterns, webview_label) ||
         any_matches(entry.window_patterns, window_label);
}

bool admits_address(const GrantEntry& entry, const web::Url& address) {
  const GrantOrigin::Remote* remote = entry.origin.remote();
  return remote && remote->url_pattern && remote->url_pattern->test(address);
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

  const std::vector<GrantEntry>& entries = found->second;
  std::vector<const GrantEntry*> admitted;
  if (local) {
    for (const GrantEntry& entry : entries)
      if (entry.origin.is_local() && labels_match(entry, window_label, webview_label))
        admitted.push_back(&entry);
  } else if (std::ranges::any_of(entries,
                                 [](const GrantEntry& e) { return !e.origin.is_local(); })) {
    // The page's address is parsed once per call, and only if a remote entry may admit it; an
    // address that does not parse matches no pattern.
    const auto address = web::parse_url(origin.url);
    if (address)
      for (const GrantEntry& entry : entries)
        if (admits_address(entry, *address) && labels_match(entry, window_label, webview_label))
          admitted.push_back(&entry);
  }
  if (admitted.empty()) return std::unexpected(not_allowed_text(key));
  return admitted;
}

bool PermissionAuthority::admits_page(std::string_view window_label, std::string_view webview_label,
                                      const PageOrigin& origin) const {
  const bool local = origin.kind == PageOrigin::Kind::Local;
  // The program's own commands need no grant from local pages when the grants say so.
  if (local && !grants_.checks_app_commands) return true;
  std::optional<web::Url> address;
  if (!local) {
    auto parsed = web::parse_url(origin.url);
    if (!parsed) return false;  // an address that does not parse matches no pattern
    address = std::move(*parsed);
  }
  for (const auto& [key, entries] : grants_.allowed_commands)
    for (const GrantEntry& entry : entries) {
      if (!labels_match(entry, window_label, webview_label)) continue;
      if (local ? entry.origin.is_local() : admits_address(entry, *address)) return true;
    }
  return false;
}

}  // namespace qv::acl
