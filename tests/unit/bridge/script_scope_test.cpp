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
  auto& entries = grants.allowed_commands["plugin:event|emit"];
  for (std::string_view text : patterns) {
    acl::GrantEntry entry;
    entry.window_patterns.push_back(*web::GlobPattern::compile("main"));
    auto init = web::parse_constructor_string(text);
    EXPECT_TRUE(init.has_value()) << text;
    auto compiled = web::UrlPattern::compile(context::widen_remote_pattern(*init));
    EXPECT_TRUE(compiled.has_value()) << text;
    entry.origin.value = acl::GrantOrigin::Remote{
        std::string(text), std::make_shared<const web::UrlPattern>(std::move(*compiled))};
    entries.push_back(std::move(entry));
  }
  return grants;
}

TEST(ScriptScope, TheLocalSchemeAndEachRemoteSchemeAndHost) {
  const auto scope = bridge_script_scope(grants_for({"desktop_runtime_info", "plugin:fs|open"}));
  ASSERT_TRUE(scope.has_value());
  EXPECT_EQ(*scope, (std::vector<std::string>{"quorvane://*/*", "https://app.quorvane.com/*"}));

  const auto two = bridge_script_scope(remote_grants(
      {"https://a.example/*", "https://b.example:8443/app/*", "https://a.example/x"}));
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two, (std::vector<std::string>{"quorvane://*/*", "https://a.example/*",
                                            "https://b.example/*"}));
}

TEST(ScriptScope, PatternsThatAreNotAPlainSchemeAndHostHaveNoScope) {
  for (std::string_view text :
       {"https://*.example.com/*", "http{s}?://a.example/*", "*://a.example/*",
        "https://:sub.example/*", "https://a.example{.com}?/*"})
    EXPECT_FALSE(bridge_script_scope(remote_grants({"https://ok.example/*", text})).has_value())
        << text;
}

TEST(PageOrigin, OnlyTheLocalSchemeIsLocal) {
  using Kind = acl::PageOrigin::Kind;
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
    EXPECT_EQ(origin.url, kind == Kind::Local ? "" : address) << address;
  }
}

}  // namespace
}  // namespace qv::bridge
