#include <gtest/gtest.h>

#include "bridge_fixture.hpp"
#include "platform/bridge/call_router.hpp"
#include "platform/bridge/page_origin.hpp"
#include "platform/bridge/page_scripts.hpp"
#include "platform/bridge/script_scope.hpp"

namespace qv::bridge {
namespace {

using namespace testing;
using Kind = acl::PageOrigin::Kind;
using Origin = ScriptScope::Origin;

const std::optional<std::string> kDevOrigin = "http://127.0.0.1:47420";
constexpr std::string_view kDevPage = "http://127.0.0.1:47420/login?desktop=1&fresh=0.1.6";

// In a development build the development server's pages are local; nothing that merely names
// its address, and no other port, scheme or host, is.
TEST(DevelopmentOrigin, OnlyTheDevelopmentServersOwnOriginIsLocal) {
  const std::pair<std::string_view, Kind> cases[] = {
      {kDevPage, Kind::Local},
      {"HTTP://127.0.0.1:47420/other#part", Kind::Local},
      {"http://user:secret@127.0.0.1:47420/", Kind::Local},
      {"quorvane://localhost/index.html", Kind::Local},
      {"http://127.0.0.1:47421/login", Kind::Remote},
      {"http://127.0.0.1:4742/login", Kind::Remote},
      {"https://127.0.0.1:47420/login", Kind::Remote},
      {"http://127.0.0.1/login", Kind::Remote},
      {"http://localhost:47420/login", Kind::Remote},
      {"http://127.0.0.1:47420@evil.example/login", Kind::Remote},
      {"http://127.0.0.1.evil.example:47420/", Kind::Remote},
      {"http://evil.example/?next=http://127.0.0.1:47420/", Kind::Remote},
      {"ws://127.0.0.1:47420/", Kind::Remote},
      {"", Kind::Remote},
  };
  for (const auto& [address, kind] : cases) {
    const auto origin = page_origin(address, kDevOrigin);
    EXPECT_EQ(origin.kind, kind) << address;
    EXPECT_EQ(origin.url, kind == Kind::Local ? "" : address) << address;
  }
  // Opaque origins all serialize alike; none of them is the application's own.
  EXPECT_EQ(page_origin("data:text/html,x", "null").kind, Kind::Remote);
}

TEST(DevelopmentOrigin, AShippedBuildHasNoSuchOrigin) {
  EXPECT_EQ(page_origin(kDevPage).kind, Kind::Remote);
  EXPECT_EQ(page_origin("http://localhost:1420/login", std::nullopt).kind, Kind::Remote);
  const auto grants = grants_for({"desktop_runtime_info"});
  const auto scope = bridge_script_scope(grants);
  EXPECT_EQ(scope.uri_patterns,
            (std::vector<std::string>{"quorvane://*/*", "https://app.quorvane.com/*"}));
  EXPECT_TRUE(scope.local_origins.empty());
}

TEST(DevelopmentOrigin, TheBridgeScriptsReachTheDevelopmentServersPagesOnItsPortOnly) {
  const auto grants = grants_for({"desktop_runtime_info"});
  const auto scope = bridge_script_scope(grants, kDevOrigin);
  EXPECT_EQ(scope.uri_patterns, (std::vector<std::string>{"quorvane://*/*", "http://127.0.0.1/*",
                                                          "https://app.quorvane.com/*"}));
  EXPECT_TRUE(scope.local);
  EXPECT_EQ(scope.local_origins, (std::vector<Origin>{{"http", "127.0.0.1", "47420"}}));
  EXPECT_EQ(scope.remote, (std::vector<Origin>{{"https", "app.quorvane.com", ""}}));
  // The injection pattern names no port: the scripts themselves hold the exact one.
  EXPECT_NE(
      page_api_script(scope).find(R"({"hostname":"127.0.0.1","port":"47420","protocol":"http:"})"),
      std::string::npos);

  // Grants that admit no local page admit no development page either.
  acl::GrantSet remote_only = grants;
  for (auto& [key, entries] : remote_only.allowed_commands)
    std::erase_if(entries, [](const acl::GrantEntry& e) { return !e.origin.remote(); });
  EXPECT_TRUE(bridge_script_scope(remote_only, kDevOrigin).local_origins.empty());
  // Only a tuple origin joins.
  for (const char* odd : {"null", "http://127.0.0.1:47420/login", "file://", "not an origin"})
    EXPECT_TRUE(bridge_script_scope(grants, odd).local_origins.empty()) << odd;
}

// The router decides with the same origin: the development page is granted and its calls reach
// the program; the same host on another port or scheme gets no road at all.
TEST(DevelopmentOrigin, TheRouterGrantsTheDevelopmentPageAndNoNeighbour) {
  const acl::PermissionAuthority authority{{}, grants_for({"desktop_runtime_info"})};
  std::vector<std::unique_ptr<app::Plugin>> plugins;
  const app::CommandHandler handler = [](app::CommandRequest request) {
    request.responder->resolve("{\"desktop\":true}");
    return true;
  };
  const auto answer_on = [&](const std::optional<std::string>& local_origin,
                             std::string_view address) {
    CallRouter router{Routes{&authority, nullptr, &plugins, &handler, local_origin}, "main",
                      nullptr};
    router.commit_page(address);
    Answer answer;
    router.route(PageCall{1, "desktop_runtime_info", nlohmann::json::object(), {}},
                 recording_responder(answer));
    return std::pair(router.page_granted(), answer);
  };
  EXPECT_EQ(answer_on(kDevOrigin, kDevPage), std::pair(true, resolved("{\"desktop\":true}")));
  for (std::string_view neighbour :
       {"http://127.0.0.1:47421/login", "https://127.0.0.1:47420/login",
        "http://localhost:47420/login"}) {
    const auto [granted, answer] = answer_on(kDevOrigin, neighbour);
    EXPECT_FALSE(granted) << neighbour;
    EXPECT_TRUE(answer.rejected.has_value()) << neighbour;
  }
  EXPECT_FALSE(answer_on(std::nullopt, kDevPage).first);
}

}  // namespace
}  // namespace qv::bridge
