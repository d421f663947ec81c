/*
 * Tests PermissionAuthority built from the program's own manifests and a grant set for one
 * endpoint: every granted key passes from the main window for local pages and pages of the exact
 * endpoint origin, and any other page, window or key is refused with one fixed message naming the
 * key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/grants.hpp"
#include "context/permission_catalogue.hpp"
#include "platform/acl/permission_authority.hpp"

namespace qv::acl {
namespace {

constexpr std::string_view kEndpoint = "https://app.quorvane.com";

const PermissionAuthority& authority() {
  // Built once on first use and shared by every test; the manifests and grants are moved into it.
  static const PermissionAuthority instance = [] {
    ManifestMap manifests = context::permission_manifests();
    GrantSet grants = context::build_grant_set(kEndpoint, manifests);
    return PermissionAuthority(std::move(manifests), std::move(grants));
  }();
  return instance;
}

std::vector<std::string> granted_keys() {
  std::vector<std::string> keys;
  // Only the keys of allowed_commands are collected; their entries are not looked at.
  for (const auto& [key, entries] : authority().grants().allowed_commands) keys.push_back(key);
  return keys;
}

PageOrigin remote(std::string url) {
  return {PageOrigin::Kind::Remote, std::move(url)};
}

TEST(PermissionAuthority, LocalAndEndpointPagesMayCallEveryGrantedKey) {
  const std::vector<PageOrigin> origins = {
      {PageOrigin::Kind::Local, {}},
      remote("https://app.quorvane.com/login?desktop=1&fresh=0.1.6"),
      remote("https://app.quorvane.com"),
      remote("https://app.quorvane.com/workspace/notes/42?tab=images#top"),
      remote("https://APP.quorvane.com:443/x"),  // same address once parsed
  };
  // Pins the number of granted keys, so adding or removing a grant means changing this count.
  ASSERT_EQ(granted_keys().size(), 104u);
  for (const PageOrigin& origin : origins) {
    for (const std::string& key : granted_keys()) {
      auto admitted = authority().check(key, "main", "main", origin);
      ASSERT_TRUE(admitted.has_value()) << key << " from " << origin.url;
      // Exactly the entry of the caller's own origin admits it.
      ASSERT_EQ(admitted->size(), 1u);
      EXPECT_EQ((*admitted)[0]->origin.is_local(), origin.kind == PageOrigin::Kind::Local);
    }
  }
}

TEST(PermissionAuthority, OtherPagesMayCallNothing) {
  // Scheme, host and port must all equal the endpoint's: a subdomain, a longer host with the same
  // start, another port, plain HTTP, a WebSocket scheme, the parent domain or an unparsable
  // address is refused.
  const std::vector<std::string> pages = {
      "https://evil.app.quorvane.com/login",         // a subdomain of the endpoint's host
      "http://app.quorvane.com/login",               // plain HTTP on the endpoint's host
      "https://app.quorvane.com:8443/login",         // another port
      "https://app.quorvane.com.attacker.example/",  // another host with the same start
      "https://quorvane.com/",                       // the parent domain
      "https://www.xiaohongshu.com/explore/abc",     // the note service's pages
      "https://xhslink.com/a/abc",
      "https://accounts.example.org/oauth/login",  // an outside login page
      "wss://app.quorvane.com/socket",
      "not a url",
      "",
  };
  for (const std::string& page : pages) {
    for (const std::string& key : granted_keys()) {
      auto admitted = authority().check(key, "main", "main", remote(page));
      ASSERT_FALSE(admitted.has_value()) << key << " from " << page;
      // The refusal names only the key, the same text whichever check failed.
      EXPECT_EQ(admitted.error(), "Command " + key + " not allowed by ACL");
    }
  }
}

TEST(PermissionAuthority, UngrantedKeysAreRefusedWithTheirKey) {
  // Key matching is exact: a change of case, a trailing space, an empty key or an ungranted
  // plug-in command is refused.
  const std::vector<std::string> keys = {
      "plugin:dialog|message",
      "plugin:dialog|open",
      "plugin:fs|read_file",
      "plugin:process|exit",
      "plugin:window|set_title",
      "plugin:webview|create_webview",
      "plugin:fs|scope-app-index",
      "READ_DROPPED_IMAGE",
      "Read_dropped_image",
      "plugin:App|version",
      "plugin:app|Version",
      "read_dropped_image ",
      "",
  };
  const std::vector<PageOrigin> origins = {
      {PageOrigin::Kind::Local, {}},
      remote("https://app.quorvane.com/login?desktop=1&fresh=0.1.6"),
  };
  for (const PageOrigin& origin : origins) {
    for (const std::string& key : keys) {
      auto admitted = authority().check(key, "main", "main", origin);
      ASSERT_FALSE(admitted.has_value()) << key;
      EXPECT_EQ(admitted.error(), "Command " + key + " not allowed by ACL");
    }
  }
}

TEST(PermissionAuthority, OnlyTheMainWindowIsGranted) {
  for (std::string label : {"Main", "main2", "settings", "", " main"}) {
    // The second argument is the window label and the third the web view label, with a default
    // PageOrigin; each label that differs from "main" by case, suffix or space is refused.
    auto admitted = authority().check("desktop_runtime_info", label, label, {});
    ASSERT_FALSE(admitted.has_value()) << label;
    EXPECT_EQ(admitted.error(), "Command desktop_runtime_info not allowed by ACL");
  }
  // The window label alone admits, whatever the web view is called.
  EXPECT_TRUE(authority().check("desktop_runtime_info", "main", "other", {}).has_value());
}

TEST(PermissionAuthority, TheInternalChannelCommandNeedsNoGrant) {
  auto admitted = authority().check(kInternalChannelCommand, "other", "other",
                                    remote("https://elsewhere.example/"));
  // Admitted with an empty list of entries, from another window and a page outside the endpoint.
  ASSERT_TRUE(admitted.has_value());
  EXPECT_TRUE(admitted->empty());
}

TEST(PermissionAuthority, FlagAndDeniedKeysDecideBeforeTheGrants) {
  GrantSet grants = context::build_grant_set(kEndpoint, context::permission_manifests());
  // With this flag off, a command with no grant passes from local pages only, as the first check
  // below shows; plug-in commands and denied keys still refuse.
  grants.checks_app_commands = false;
  grants.allowed_commands.erase("read_dropped_image");
  // operator[] inserts the key with a default value; its presence alone refuses the key, though it
  // is still granted.
  grants.denied_commands["plugin:app|version"];  // denied although granted
  const PermissionAuthority relaxed({}, std::move(grants));

  // Without the flag the program's own commands pass from local pages only.
  EXPECT_TRUE(relaxed.check("read_dropped_image", "main", "main", {}).has_value());
  EXPECT_FALSE(
      relaxed.check("read_dropped_image", "main", "main", remote("https://app.quorvane.com/"))
          .has_value());
  // Plug-in commands always need their grant.
  EXPECT_FALSE(relaxed.check("plugin:fs|read_file", "main", "main", {}).has_value());
  auto denied = relaxed.check("plugin:app|version", "main", "main", {});
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error(), "Command plugin:app|version not allowed by ACL");
}

}  // namespace
}  // namespace qv::acl
