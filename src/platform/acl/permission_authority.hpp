#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/acl/grant.hpp"
#include "platform/acl/permission.hpp"

namespace qv::acl {

// Where the calling page came from, as the shell decides it.
struct PageOrigin {
  enum class Kind { Local, Remote } kind = Kind::Local;
  std::string url;  // the page's full address when Remote
};

// The shell's own internal command, which never needs a grant.
inline constexpr std::string_view kInternalChannelCommand = "plugin:__bridge|fetch_channel_data";

// The refusal text the page receives for a call without a grant.
[[nodiscard]] std::string not_allowed_text(std::string_view key);

// Holds the permission catalogue beside the resolved grants and checks each page call.
class PermissionAuthority {
 public:
  PermissionAuthority(ManifestMap manifests, GrantSet grants);

  // The entries that admit the call (empty for the exempt internal command), or the refusal
  // text "Command {key} not allowed by ACL".
  [[nodiscard]] std::expected<std::vector<const GrantEntry*>, std::string> check(
      std::string_view key, std::string_view window_label, std::string_view webview_label,
      const PageOrigin& origin) const;

  // Whether any grant admits some call from this page: a page that none admits needs no road
  // to the program at all.
  [[nodiscard]] bool admits_page(std::string_view window_label, std::string_view webview_label,
                                 const PageOrigin& origin) const;

  [[nodiscard]] const ManifestMap& manifests() const noexcept { return manifests_; }
  [[nodiscard]] const GrantSet& grants() const noexcept { return grants_; }

 private:
  ManifestMap manifests_;
  GrantSet grants_;
};

}  // namespace qv::acl
