// Downloads and installs of updates whose installers are signed by the minisign tool, served by
// a real HTTPS server on loopback.
#include <gtest/gtest.h>

#include "platform/plugins/minisign_verify.hpp"
#include "support/replaced_operator_new.hpp"
#include "support/update_harness.hpp"
#include "support/update_minisign.hpp"

namespace qv::plugins {
namespace {

using support::call_updater;
using support::response;
using support::update_base64;
using support::UpdateServer;

// One key pair shared by every test here; a test that needs a key the plug-in does not trust makes
// its own.
const support::MinisignKeys& maker() {
  static const support::MinisignKeys keys;
  return keys;
}

// About 300 KB, opening with the header of an ar archive as a Debian package does.
const std::string kInstaller = "!<arch>\ndebian-binary   " + std::string(300'000, '\x7f');

constexpr const char* kInstallerPath = "/files/quorvane_0.2.0_amd64.deb";

// The defaults describe a release that checks, downloads and verifies; each test changes only the
// fields it needs.
struct Release {
  std::string named_path = kInstallerPath;  // where the manifest says the installer is
  bool named_plain_http = false;
  std::string served = kInstaller;      // what the server sends at kInstallerPath
  std::optional<std::string> response;  // the whole response there, in place of a plain 200
  // Signs kInstaller, not served, so changing served alone makes the download fail verification.
  std::string signature = maker().sign(kInstaller);
};

// A server with the manifest and the installer, and a plug-in that trusts the maker's key.
struct Scenario {
  // server is declared before plugin, so it exists before the plug-in is made and set up against
  // its address.
  explicit Scenario(const Release& release)
      : plugin(make_updater_plugin(support::update_test_environment())) {
    std::string named = server.url(release.named_path);
    // The same "https" to "http" swap, applied only to the installer address in the manifest.
    if (release.named_plain_http) named.replace(0, 5, "http");
    const nlohmann::json manifest = {
        {"version", "0.2.0"}, {"url", named}, {"signature", update_base64(release.signature)}};
    server.route("/latest.json", {response(200, manifest.dump())});
    // Redirects to the installer path on the same server, for releases whose named_path is
    // "/moved".
    server.route("/moved", {response(302, "", {"Location: " + std::string(kInstallerPath)})});
    server.route(kInstallerPath, {release.response.value_or(response(200, release.served))});
    support::UpdateHost host;
    auto ready = plugin->setup(host, {{"endpoints", {server.url("/latest.json")}},
                                      {"pubkey", update_base64(maker().public_key())}});
    EXPECT_TRUE(ready) << ready.error();
  }
  // The id of the update the check found.
  std::uint64_t check() {
    const std::string answer = call_updater(*plugin, "check");
    EXPECT_TRUE(answer.starts_with("resolved: {")) << answer;
    if (!answer.starts_with("resolved: {")) return 0;
    // substr(10) drops the ten characters of "resolved: " to leave the JSON object.
    return nlohmann::json::parse(answer.substr(10)).at("id").get<std::uint64_t>();
  }
  std::string call(const std::string& command, std::uint64_t id) {
    return call_updater(*plugin, command, {{"id", id}});
  }

  UpdateServer server;
  std::unique_ptr<app::Plugin> plugin;
};

TEST(UpdaterInstall, VerifiesBothSignatureFormsAndNeverRunsTheInstaller) {
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "prehashed");
    Release release;
    release.signature = maker().sign(kInstaller, legacy);
    Scenario s(release);
    const auto id = s.check();
    // Install is refused until a download has verified the installer.
    EXPECT_EQ(s.call("install", id), "the update has not been downloaded and verified");
    EXPECT_EQ(s.call("download", id), "resolved: null");
    // After a verified download, install and download_and_install both give
    // kInstallUnsupportedText, so the installer is never run.
    EXPECT_EQ(s.call("install", id), kInstallUnsupportedText);
    EXPECT_EQ(s.call("download_and_install", id), kInstallUnsupportedText);

    const auto requests = s.server.requests();
    ASSERT_EQ(requests.size(), 3u);
    // requests[1] is the download that follows the manifest request, and it asks for octet-stream
    // rather than JSON.
    EXPECT_EQ(requests[1].target, kInstallerPath);
    EXPECT_EQ(requests[1].header_values("Accept"),
              std::vector<std::string>{"application/octet-stream"});
  }
}

TEST(UpdaterInstall, RefusesInstallersThatDoNotMatchTheirSignature) {
  const support::MinisignKeys stranger;
  Release other_key;
  other_key.signature = stranger.sign(kInstaller);
  Release tampered;
  // Only the last byte of what is served changes, while the signature still covers the original.
  tampered.served[tampered.served.size() - 1] = 'X';
  Release malformed;
  malformed.signature = "untrusted comment: x\nnot a signature\n";

  const struct {
    const char* name;
    const Release& release;
    std::string_view expected;
  } cases[] = {
      {"another key", other_key, kOtherKeyText},
      {"another file", tampered, kSignatureMismatchText},
      {"malformed signature", malformed, "The signature is not in the minisign format"},
  };
  for (const auto& c : cases) {
    // Both commands must refuse, and after the failure install still finds nothing verified.
    for (const char* command : {"download", "download_and_install"}) {
      Scenario s(c.release);
      const auto id = s.check();
      EXPECT_EQ(s.call(command, id), c.expected) << c.name << " " << command;
      EXPECT_EQ(s.call("install", id), "the update has not been downloaded and verified") << c.name;
    }
  }
}

TEST(UpdaterInstall, FollowsRedirectsAndReportsFailedDownloads) {
  Release moved;
  moved.named_path = "/moved";
  Release missing;
  missing.named_path = "/files/missing.deb";
  Release plain;
  plain.named_plain_http = true;

  Scenario redirected(moved);
  // The manifest names "/moved", and the download follows its 302 to the installer.
  EXPECT_EQ(redirected.call("download", redirected.check()), "resolved: null");
  Scenario not_found(missing);
  EXPECT_EQ(not_found.call("download_and_install", not_found.check()),
            "the installer download failed with HTTP status 404");
  Scenario insecure(plain);
  EXPECT_EQ(insecure.call("download", insecure.check()),
            "the installer address must use `https`: " +
                insecure.server.url(kInstallerPath).replace(0, 5, "http"));
  // Only the manifest request reached the server; the plain-HTTP installer address was refused
  // without connecting.
  EXPECT_EQ(insecure.server.requests().size(), 1u);
}

// A download whose length is malformed fails like any broken download, and a lie about the
// length costs no memory: the buffer grows with the bytes that arrive.
TEST(UpdaterInstall, RefusesMalformedLengthsAndHoldsOnlyWhatArrives) {
  // The true length, used to build a header that disagrees with another.
  const std::string size = std::to_string(kInstaller.size());
  const struct {
    const char* name;
    std::vector<std::string> head;
    std::string body;
    std::string expected;
  } cases[] = {
      {"conflicting lengths",
       {"Content-Length: 1", "Content-Length: " + size},
       kInstaller,
       "the installer download failed: the response's Content-Length is malformed"},
      {"20 digits",
       {"Content-Length: 99999999999999999999"},
       kInstaller,
       "the installer download failed: the response's Content-Length is malformed"},
      {"500 MiB declared, 1 KiB sent",
       {"Content-Length: " + std::to_string(500u << 20)},
       kInstaller.substr(0, 1024),
       "the installer download failed: "},
  };
  // largest_allocation comes from replaced_operator_new and is reset after the check, so only
  // allocations made during the download count.
  for (const auto& c : cases) {
    Release release;
    release.response = support::response_head(200, c.head) + c.body;
    Scenario s(release);
    const auto id = s.check();
    largest_allocation = 0;
    const std::string answer = s.call("download", id);
    EXPECT_TRUE(answer.starts_with(c.expected)) << c.name << "\n  gave: " << answer;
    // The largest allocation stays under 1 MiB even when 500 MiB (524,288,000 bytes) are declared,
    // because the buffer grows only with bytes received.
    EXPECT_LT(largest_allocation.load(), std::size_t{1} << 20) << c.name;
  }
}

// The page's credentials are meant for the origin its check asked. A manifest that names its
// installer on another origin, such as the one a redirect handed the check to (which saw no
// credentials), must not receive them with the download; the installer on the asked origin does.
TEST(UpdaterInstall, SendsThePagesCredentialsOnlyToTheOriginTheCheckAsked) {
  UpdateServer asked, mirror;
  // The asked origin only redirects the check to the mirror; the manifest itself comes from the
  // mirror.
  asked.route("/latest.json", {response(302, "", {"Location: " + mirror.url("/latest.json")})});
  const auto signature = update_base64(maker().sign(kInstaller));
  for (auto* server : {&asked, &mirror}) server->route(kInstallerPath, {response(200, kInstaller)});
  const nlohmann::json headers = {
      {"Authorization", "Bearer page-token"}, {"Cookie", "sid=page"}, {"X-Client", "desk 1"}};
  // First the manifest names the installer on the mirror, then on the asked origin; each round
  // uses a new plug-in.
  for (auto* installer_host : {&mirror, &asked}) {
    const nlohmann::json manifest = {{"version", "0.2.0"},
                                     {"url", installer_host->url(kInstallerPath)},
                                     {"signature", signature}};
    // Replacing the mirror's manifest route each round changes only the installer address it
    // names.
    mirror.route("/latest.json", {response(200, manifest.dump())});
    auto plugin = make_updater_plugin(support::update_test_environment());
    support::UpdateHost host;
    ASSERT_TRUE(plugin->setup(host, {{"endpoints", {asked.url("/latest.json")}},
                                     {"pubkey", update_base64(maker().public_key())}}));
    const auto found = call_updater(*plugin, "check", {{"headers", headers}});
    ASSERT_TRUE(found.starts_with("resolved: {")) << found;
    const auto id = nlohmann::json::parse(found.substr(10)).at("id").get<std::uint64_t>();
    ASSERT_EQ(call_updater(*plugin, "download", {{"id", id}}), "resolved: null");

    // back() is the last request this host received, which is the download just made.
    const auto download = installer_host->requests().back();
    ASSERT_EQ(download.target, kInstallerPath);
    const std::size_t n = installer_host == &asked ? 1 : 0;
    EXPECT_EQ(download.header_values("Authorization").size(), n);
    EXPECT_EQ(download.header_values("Cookie").size(), n);
    EXPECT_EQ(download.header_values("X-Client"), std::vector<std::string>{"desk 1"});
  }
}

TEST(UpdaterInstall, RefusesUnknownIdsAndMissingArguments) {
  Scenario s{Release{}};
  // Id 7 fails before any check has run.
  EXPECT_EQ(s.call("download", 7), "no update with id 7 is known; check for updates first");
  const auto first = s.check();
  const auto second = s.check();
  // Each check hands out a new id, and after the second check the first id is no longer known.
  EXPECT_NE(first, second);
  EXPECT_EQ(s.call("install", first),
            "no update with id " + std::to_string(first) + " is known; check for updates first");
  // A missing id, an id given as a string and an unknown command each get their own refusal;
  // "uninstall" is not handled at all.
  EXPECT_EQ(call_updater(*s.plugin, "download"),
            "invalid args `id` for command `plugin:updater|download`: command "
            "plugin:updater|download missing required key id");
  EXPECT_EQ(call_updater(*s.plugin, "install", {{"id", "1"}}),
            "invalid args `id` for command `plugin:updater|install`: invalid type, expected an "
            "update id");
  EXPECT_EQ(call_updater(*s.plugin, "uninstall"), "not handled");
}

}  // namespace
}  // namespace qv::plugins
