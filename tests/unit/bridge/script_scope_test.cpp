/*
 * Tests bridge_script_scope, which turns a grant set into the URI patterns a web view may inject
 * the bridge script into, together with a local flag and the remote origins. It also tests
 * page_origin, which classifies a page address as local or remote. Remote origins keep scheme,
 * normalized host and port, while the URI patterns drop ports and duplicates. A single grant
 * pattern that is not a plain scheme and host empties the whole scope.
 */
#include "platform/bridge/script_scope.hpp"

#include <gtest/gtest.h>

#include "bridge_fixture.hpp"
#include "context/grants.hpp"
#include "platform/bridge/page_origin.hpp"

namespace qv::bridge {
namespace {

using namespace testing;

// A grant set whose one key is admitted by remote patterns compiled from these texts, as the
// program's grants compile theirs.
acl::GrantSet remote_grants(std::initializer_list<std::string_view> patterns) {
  acl::GrantSet grants;
  // Every entry goes under the one command key plugin:event|emit and is limited to the window
  // main.
  auto& entries = grants.allowed_commands["plugin:event|emit"];
  for (std::string_view text : patterns) {
    acl::GrantEntry entry;
    entry.window_patterns.push_back(*web::GlobPattern::compile("main"));
    auto init = web::parse_constructor_string(text);
    EXPECT_TRUE(init.has_value()) << text;
    // The remote pattern is widened before compiling, as the program's grants do, so the scope
    // sees the same pattern shape.
    auto compiled = web::UrlPattern::compile(context::widen_remote_pattern(*init));
    EXPECT_TRUE(compiled.has_value()) << text;
    entry.origin.value = acl::GrantOrigin::Remote{
        std::string(text), std::make_shared<const web::UrlPattern>(std::move(*compiled))};
    entries.push_back(std::move(entry));
  }
  return grants;
}

using Origin = ScriptScope::Origin;

TEST(ScriptScope, TheLocalSchemeAndEachRemoteOrigin) {
  const auto scope = bridge_script_scope(grants_for({"desktop_runtime_info", "plugin:fs|open"}));
  // The local scheme gets its own pattern ahead of the remote one, and the remote origin's empty
  // port means none was written.
  EXPECT_EQ(scope.uri_patterns,
            (std::vector<std::string>{"quorvane://*/*", "https://app.quorvane.com/*"}));
  EXPECT_TRUE(scope.local);
  EXPECT_EQ(scope.remote, (std::vector<Origin>{{"https", "app.quorvane.com", ""}}));

  // The web view's patterns cannot name a port; the origins keep it, in the form a page's
  // location shows: no default port, the host lower case and in ASCII.
  const auto remote = bridge_script_scope(remote_grants(
      {"https://127.0.0.1:47443/*", "https://B.example:8443/app/*", "https://b.example:443/x",
       "https://127.0.0.1:47443/other", "https://bücher.example:*/*"}));
  EXPECT_EQ(remote.uri_patterns,
            (std::vector<std::string>{"https://127.0.0.1/*", "https://b.example/*",
                                      "https://xn--bcher-kva.example/*"}));
  EXPECT_FALSE(remote.local);  // no grant admits local pages
  // Origins stay distinct by port: an explicit 443 on https reads as empty, like no port, while a
  // wildcard port gives nullopt.
  EXPECT_EQ(remote.remote, (std::vector<Origin>{{"https", "127.0.0.1", "47443"},
                                                {"https", "b.example", "8443"},
                                                {"https", "b.example", ""},
                                                {"https", "xn--bcher-kva.example", std::nullopt}}));
  // An empty grant set yields no patterns at all.
  EXPECT_TRUE(bridge_script_scope(acl::GrantSet{}).uri_patterns.empty());
}

TEST(ScriptScope, APatternThatIsNotAPlainSchemeAndHostLeavesEveryPageOut) {
  for (std::string_view text :
       {"https://*.example.com/*", "http{s}?://a.example/*", "*://a.example/*",
        "https://a.example{.com}?/*", "https://a.example:80{80}?/*"}) {
    // Each bad pattern is paired with a good one, to show that one unusable pattern drops the good
    // origin too, leaving neither local nor remote.
    const auto scope = bridge_script_scope(remote_grants({"https://ok.example/*", text}));
    EXPECT_TRUE(scope.uri_patterns.empty()) << text;
    EXPECT_TRUE(scope.remote.empty() && !scope.local) << text;
  }
}

TEST(PageOrigin, OnlyTheLocalSchemeIsLocal) {
  using Kind = acl::PageOrigin::Kind;
  // The scheme match ignores case and needs the colon; a host that merely equals the scheme name,
  // or a longer scheme, is remote.
  const std::pair<std::string_view, Kind> cases[] = {
      {"quorvane://localhost/", Kind::Local},
      {"QUORVANE://localhost/index.html", Kind::Local},
      {"quorvane:index.html", Kind::Local},
      {"https://app.quorvane.com/login", Kind::Remote},
      {"https://quorvane/", Kind::Remote},
      {"quorvanex://localhost/", Kind::Remote},
      {"", Kind::Remote},
      {"quorvane", Kind::Remote},
      {"about:blank", Kind::Remote},
  };
  for (const auto& [address, kind] : cases) {
    const auto origin = page_origin(address);
    EXPECT_EQ(origin.kind, kind) << address;
    // Local origins carry an empty url, and remote ones keep the address exactly as given.
    EXPECT_EQ(origin.url, kind == Kind::Local ? "" : address) << address;
  }
}

}  // namespace
}  // namespace qv::bridge
