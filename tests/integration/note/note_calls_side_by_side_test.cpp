// Note calls run side by side on the shell's worker pool, as the command's tasks do: a fetch that
// the server holds up delays no other call.
#include <gtest/gtest.h>

#include <future>

#include "note/note_fetch.hpp"
#include "platform/app/async_runtime.hpp"
#include "support/test_pki.hpp"
#include "support/tls_server.hpp"

namespace {

using namespace std::chrono_literals;
using Answer = std::expected<std::string, std::string>;

std::string note_page() {
  return "<!doctype html><html><head><meta property=\"og:title\" content=\"春日穿搭 - 小红书\">"
         "</head><body></body></html>";
}

TEST(NoteCallsSideBySide, AStalledFetchHoldsUpNoOtherCall) {
  const auto pki = support::make_test_pki(support::note_host_names());
  std::promise<void> release_stall;
  const std::shared_future<void> released = release_stall.get_future().share();
  support::TlsServer server(pki,
                            [&](const support::HttpRequest& req, support::TlsConnection& conn) {
                              // Generous, so that only the release ends the stall on a loaded
                              // machine.
                              if (req.target == "/explore/stalled") released.wait_for(60s);
                              conn.send(support::response(200, note_page()));
                            });
  auto settings = std::make_shared<qv::note::NoteFetchSettings>();
  settings->trusted_roots = qv::net::TrustedRoots::from_pem(pki.ca_cert_pem).value();
  settings->request_timeout = 90s;
  settings->connect_overrides.push_back({"www.xiaohongshu.com", 443, "127.0.0.1", server.port()});

  auto run = [&](std::string path) {
    auto answer = std::make_shared<std::promise<Answer>>();
    auto future = answer->get_future();
    qv::app::spawn([answer, settings, path = std::move(path)] {
      answer->set_value(qv::note::extract_note("https://www.xiaohongshu.com" + path, *settings));
    });
    return future;
  };
  auto stalled = run("/explore/stalled");
  // The stalled request must be in the server before the second call starts.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (server.requests().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_FALSE(server.requests().empty());

  auto quick = run("/explore/quick");
  ASSERT_EQ(quick.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(quick.get().has_value());
  EXPECT_EQ(stalled.wait_for(0s), std::future_status::timeout);

  release_stall.set_value();
  ASSERT_EQ(stalled.wait_for(60s), std::future_status::ready);
  EXPECT_TRUE(stalled.get().has_value());
}

}  // namespace
