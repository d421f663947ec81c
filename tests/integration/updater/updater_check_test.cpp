// Update checks against a real HTTPS server on loopback.
#include <gtest/gtest.h>

#include "platform/plugins/update_check.hpp"
#include "support/update_harness.hpp"

namespace qv::plugins {
namespace {

using support::call_updater;
using support::response;
using support::UpdateServer;

// The path the server answers. kEndpointPath filled with this build's target and arch must equal
// it exactly, or the request reaches no route.
constexpr const char* kManifestPath = "/downloads/latest-linux-x86_64.json";
constexpr const char* kEndpointPath = "/downloads/latest-{{target}}-{{arch}}.json";

// EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; a
// failed setup is recorded and the plug-in is still returned.
std::unique_ptr<app::Plugin> updater(const std::vector<std::string>& endpoints) {
  auto plugin = make_updater_plugin(support::update_test_environment());
  support::UpdateHost host;
  auto ready = plugin->setup(host, {{"endpoints", endpoints}, {"pubkey", "a2V5"}});
  EXPECT_TRUE(ready) << ready.error();
  return plugin;
}

// A 200 answer typed as JSON, the usual shape of a manifest reply.
UpdateServer::Answer json_answer(std::string_view body) {
  return {response(200, body, {"Content-Type: application/json"})};
}

// Offers only a Windows installer, and at 0.1.0, which is older than the running 0.1.6.
const char* const kOtherOsOnly =
    R"({"version":"0.1.0","platforms":{"windows-x86_64-nsis":{"url":"https://u.example/a.exe","signature":"c2ln"}}})";

TEST(UpdaterCheck, AnswersWhatTheManifestOffers) {
  std::string at_limit = R"({"version":"0.1.6","url":"https://u.example/q","signature":"s"})";
  // 4u << 20 is 4,194,304 bytes; padding with trailing spaces keeps the text valid JSON at exactly
  // the limit, and the "declared too large" case one byte longer is refused, so the limit is
  // inclusive.
  at_limit.resize(4u << 20, ' ');
  // A newer version with 140 KB of nesting beside it: walking or copying it recursively would
  // exhaust the stack once the update is offered.
  const std::string deep =
      R"({"version":"0.2.0","url":"https://u.example/q","signature":"s","x":)" +
      std::string(70'000, '[') + std::string(70'000, ']') + "}";
  // Each case gets its own server and plug-in in the loop below; expected is a prefix, because the
  // loop compares with starts_with.
  const struct {
    const char* name;
    UpdateServer::Answer answer;
    std::string expected;  // the answer, or the start of the rejection
  } cases[] = {
      {"no update", {support::response_head(204, {}), true}, "resolved: null"},
      // A 204 has no body, so no length of it can be wrong.
      {"no update, lengths disagree",
       {support::response_head(204, {"Content-Length: 1", "Content-Length: 2"}), true},
       "resolved: null"},
      {"not found", {response(404, "gone")}, std::string(kNoReleaseText)},
      {"v-prefixed newer, long key",
       json_answer(R"({"version":"v0.2.0","notes":"新版本","pub_date":"2026-12-01T08:00:00+08:00",
          "platforms":{"linux-x86_64-deb":{"url":"https://u.example/q.deb","signature":"c2ln"}}})"),
       R"(resolved: {"id":1,"version":"0.2.0","current_version":"0.1.6","date":"2026-12-01T08:00:00+08:00","body":"新版本","raw_json":{"notes":"新版本","platforms":{"linux-x86_64-deb":{"signature":"c2ln","url":"https://u.example/q.deb"}},"pub_date":"2026-12-01T08:00:00+08:00","version":"v0.2.0"}})"},
      {"same version",
       json_answer(R"({"version":"0.1.6","url":"https://u.example/q.deb","signature":"c2ln"})"),
       "resolved: null"},
      {"pre-release of the same version",
       json_answer(
           R"({"version":"0.1.6-beta","url":"https://u.example/q.deb","signature":"c2ln"})"),
       "resolved: null"},
      {"short key only", json_answer(R"({"version":"0.1.7",
          "platforms":{"linux-x86_64":{"url":"https://u.example/q.deb","signature":"c2ln"}}})"),
       R"(resolved: {"id":1,"version":"0.1.7","current_version":"0.1.6","date":null,"body":null,)"},
      {"top-level download",
       json_answer(R"({"version":"1.0.0","url":"https://u.example/q.deb","signature":"c2ln"})"),
       R"(resolved: {"id":1,"version":"1.0.0",)"},
      {"other system only, older", json_answer(kOtherOsOnly),
       "None of the fallback platforms `linux-x86_64-deb, linux-x86_64` were found in the "
       "response `platforms` object"},
      {"no url", json_answer(R"({"version":"1.0.0","signature":"c2ln"})"), std::string(kNoUrlText)},
      {"not JSON", json_answer("<html>"), "[json.exception.parse_error.101]"},
      {"bad date", json_answer(R"({"version":"1.0.0","pub_date":"yesterday"})"),
       std::string(kPubDatePrefix)},
      {"exactly at the limit", json_answer(at_limit), "resolved: null"},
      {"nested too deep", json_answer(deep), std::string(kManifestTooDeepText)},
      {"conflicting lengths",
       {support::response_head(200, {"Content-Length: 3", "Content-Length: 2"}) + "{}"},
       "the update request failed: the response's Content-Length is malformed"},
      {"declared too large", json_answer(std::string((4u << 20) + 1, ' ')),
       "the update manifest is larger than 4 MiB"},
      {"streamed too large",
       {support::response_head(200, {"Transfer-Encoding: chunked"}) +
        support::chunk(std::string(3u << 20, ' ')) + support::chunk(std::string(1u << 20, ' ')) +
        support::chunk("{}") + support::chunk("")},
       "the update manifest is larger than 4 MiB"},
  };
  // A fresh server per case keeps its request log to that case alone, and exactly one request
  // shows that no case is retried or fetched twice.
  for (const auto& c : cases) {
    UpdateServer server({{kManifestPath, c.answer}});
    auto plugin = updater({server.url(kEndpointPath)});
    const std::string answer = call_updater(*plugin, "check");
    EXPECT_TRUE(answer.starts_with(c.expected)) << c.name << "\n  gave: " << answer;
    ASSERT_EQ(server.requests().size(), 1u) << c.name;
  }
}

// The first check sends no headers and so shows the defaults; the second passes its own.
TEST(UpdaterCheck, RequestsTheFilledAddressWithThePagesHeaders) {
  UpdateServer server({{kManifestPath, {response(204, "")}}});
  auto plugin = updater({server.url(kEndpointPath)});
  ASSERT_EQ(call_updater(*plugin, "check"), "resolved: null");
  // "accept" is given in lower case; the second request carries exactly one Accept value, the
  // page's, so the page's header replaces the default whatever the case of its name.
  ASSERT_EQ(call_updater(*plugin, "check",
                         {{"headers", {{"X-Client", "desk 1"}, {"accept", "application/x-q"}}}}),
            "resolved: null");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, kManifestPath);
    // The agent string carries 0.1.6, the same version the manifests are compared with as
    // current_version.
    EXPECT_EQ(request.header_values("User-Agent"),
              std::vector<std::string>{"quorvane-updater/0.1.6"});
  }
  EXPECT_EQ(requests[0].header_values("Accept"), std::vector<std::string>{"application/json"});
  EXPECT_EQ(requests[1].header_values("Accept"), std::vector<std::string>{"application/x-q"});
  EXPECT_EQ(requests[1].header_values("X-Client"), std::vector<std::string>{"desk 1"});
}

// Endpoints are tried in the order given until one gives a usable answer.
TEST(UpdaterCheck, TriesEndpointsInOrderAndReportsTheLastError) {
  UpdateServer server({
      {"/error", {response(500, "busy")}},
      {"/manifest",
       json_answer(R"({"version":"0.2.0","url":"https://u.example/q","signature":"s"})")},
      {"/broken", json_answer(R"({"version":"0.2"})")},
  });
  // Port 1 on loopback has no listener, so the connection is refused before any HTTP exchange.
  const std::string refused = "https://127.0.0.1:1/latest.json";  // nothing listens there

  // A refused connection and a 500 before the manifest are both passed over, and the third
  // endpoint's update is offered.
  EXPECT_TRUE(
      call_updater(*updater({refused, server.url("/error"), server.url("/manifest")}), "check")
          .starts_with(R"(resolved: {"id":1,"version":"0.2.0")"));
  // An unusable answer is remembered; a later status outside 2xx does not replace it.
  EXPECT_TRUE(call_updater(*updater({server.url("/broken"), server.url("/error")}), "check")
                  .starts_with("invalid value for `version` \"0.2\""));
  // A refused connection followed by an unrouted path: the connection error stands, so a status
  // outside 2xx does not replace it either.
  EXPECT_TRUE(call_updater(*updater({refused, server.url("/missing")}), "check")
                  .starts_with("the update request failed: "));
  // With only statuses outside 2xx, and with no endpoints at all, the answer is kNoReleaseText
  // rather than an error.
  EXPECT_EQ(call_updater(*updater({server.url("/missing"), server.url("/error")}), "check"),
            kNoReleaseText);
  EXPECT_EQ(call_updater(*updater({}), "check"), kNoReleaseText);
}

// Two servers on two ports are two origins. The page's credentials reach only the origin it
// asked; once a redirect has left it they stay behind, a return to the first origin included.
TEST(UpdaterCheck, KeepsThePagesCredentialsFromOtherOrigins) {
  UpdateServer first, second;
  // The chain runs /same to /start on the same origin, then to /hop on the second server, then
  // back to /final on the first.
  first.route("/same", {response(302, "", {"Location: /start"})});
  first.route("/start", {response(302, "", {"Location: " + second.url("/hop")})});
  second.route("/hop", {response(307, "", {"Location: " + first.url("/final")})});
  first.route("/final", {response(204, "")});
  auto plugin = updater({first.url("/same")});
  const nlohmann::json headers = {{"Authorization", "Bearer page-token"},
                                  {"cookie", "sid=page"},
                                  {"Proxy-Authorization", "Basic cGFnZQ=="},
                                  {"X-Client", "desk 1"}};
  ASSERT_EQ(call_updater(*plugin, "check", {{"headers", headers}}), "resolved: null");

  // first recorded /same, /start and /final; placing second's single /hop request at index 2
  // restores the order the chain was walked.
  std::vector<support::HttpRequest> requests = first.requests();
  ASSERT_EQ(requests.size(), 3u);
  requests.insert(requests.begin() + 2, second.requests().at(0));
  const struct {
    const char* target;
    bool credentials;
  } expected[] = {{"/same", true}, {"/start", true}, {"/hop", false}, {"/final", false}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const auto& request = requests[i];
    ASSERT_EQ(request.target, expected[i].target);
    const std::size_t n = expected[i].credentials ? 1 : 0;
    EXPECT_EQ(request.header_values("Authorization").size(), n) << request.target;
    EXPECT_EQ(request.header_values("Cookie").size(), n) << request.target;
    EXPECT_EQ(request.header_values("Proxy-Authorization").size(), n) << request.target;
    // A header that is not a credential goes with every request, on each origin.
    EXPECT_EQ(request.header_values("X-Client"), std::vector<std::string>{"desk 1"})
        << request.target;
  }
}

TEST(UpdaterCheck, RefusesAPlainHttpEndpointWithoutAsking) {
  UpdateServer server;
  std::string plain = server.url(kEndpointPath);
  // Replacing the first five characters, "https", with "http" points at the same server over plain
  // HTTP.
  plain.replace(0, 5, "http");
  EXPECT_EQ(call_updater(*updater({plain}), "check"), kInsecureEndpointText);
  // The address is refused before any connection, so the server records nothing.
  EXPECT_TRUE(server.requests().empty());
}

TEST(UpdaterCheck, TrustsOnlyTheBuiltInRootsByDefault) {
  UpdateServer server({{kManifestPath, {response(204, "")}}});
  auto env = support::update_test_environment();
  // With trusted_roots null only the built-in roots are used; the check must fail and the server
  // must record no request.
  env.trusted_roots = nullptr;
  auto plugin = make_updater_plugin(env);
  support::UpdateHost host;
  ASSERT_TRUE(
      plugin->setup(host, {{"endpoints", {server.url(kEndpointPath)}}, {"pubkey", "a2V5"}}));
  EXPECT_TRUE(call_updater(*plugin, "check").starts_with("the update request failed: "));
  EXPECT_TRUE(server.requests().empty());
}

TEST(UpdaterCheck, ThePagesTargetPicksTheAddressAndTheOnlyKey) {
  const std::string manifest =
      R"({"version":"0.0.9","platforms":{"linux-x86_64":{"url":"https://u.example/q","signature":"s"}}})";
  UpdateServer server({{"/downloads/latest-darwin-x86_64.json", json_answer(manifest)},
                       {kManifestPath, json_answer(manifest)}});
  auto plugin = updater({server.url(kEndpointPath)});
  // The target "darwin" changes both the address filled in and the platform key sought; that
  // manifest has only a linux-x86_64 entry, so it is refused.
  EXPECT_EQ(call_updater(*plugin, "check", {{"target", "darwin"}}),
            "the platform `darwin` was not found in the response `platforms` object");
  // Without a target the linux-x86_64 key is found, but 0.0.9 is older than 0.1.6, so no update is
  // offered unless allow_downgrades is set.
  EXPECT_EQ(call_updater(*plugin, "check"), "resolved: null");
  EXPECT_TRUE(call_updater(*plugin, "check", {{"allow_downgrades", true}})
                  .starts_with(R"(resolved: {"id":1,"version":"0.0.9")"));
}

TEST(UpdaterCheck, RefusesOptionsItCannotHonour) {
  UpdateServer server;
  auto plugin = updater({server.url(kEndpointPath)});
  const std::string bad_headers =
      "invalid args `headers` for command `plugin:updater|check`: invalid type, expected a map "
      "of header names to header values";
  // A CRLF in a value, a space in a name and a non-string value each fail as the same invalid
  // headers argument.
  EXPECT_EQ(call_updater(*plugin, "check", {{"headers", {{"X-A", "1\r\nX-B: 2"}}}}), bad_headers);
  EXPECT_EQ(call_updater(*plugin, "check", {{"headers", {{"Bad Name", "1"}}}}), bad_headers);
  EXPECT_EQ(call_updater(*plugin, "check", {{"headers", {{"X-A", 1}}}}), bad_headers);
  EXPECT_EQ(call_updater(*plugin, "check", {{"timeout", -5}}),
            "invalid args `timeout` for command `plugin:updater|check`: invalid type, expected a "
            "positive number of milliseconds");
  EXPECT_EQ(call_updater(*plugin, "check", {{"proxy", "http://127.0.0.1:3128"}}),
            "the `proxy` option is not supported on this platform");
  // A Host header is refused whatever the case of its name.
  EXPECT_EQ(call_updater(*plugin, "check", {{"headers", {{"hOST", "u.example"}}}}),
            kHostHeaderText);
  // Every refusal comes before any request is sent.
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace qv::plugins
