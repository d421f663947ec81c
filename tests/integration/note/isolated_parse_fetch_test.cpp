// A fetched note page that crashed the HTML parser this project used before, served by a real TLS
// server on loopback: the command answers with the note its meta tags declare.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>

#include "note/note_fetch.hpp"
#include "note/note_page.hpp"
#include "support/test_pki.hpp"
#include "support/tls_server.hpp"

namespace {

using namespace std::chrono_literals;

// The page declares only og:title and no description, so every expected note has an empty body and
// no hashtags, and its title drops the text after " - ".
std::string page(std::string_view tail) {
  return "<html><head><meta property=\"og:title\" content=\"春日穿搭 - 小红书\"></head><body>" +
         std::string(tail);
}

TEST(IsolatedParseFetch, PageThatCrashedThePreviousParserIsRecognised) {
  const support::TestPki pki = support::make_test_pki(support::note_host_names());
  // Every target gets a 200: /explore/crash gets the nested table, svg, select and title markup,
  // and any other target gets a plain closing of the page.
  support::TlsServer server(pki, [](const support::HttpRequest& req, support::TlsConnection& conn) {
    const bool crash = req.target == "/explore/crash";
    conn.send(support::response(
        200, page(crash ? "<table><svg><select><title><select><table>" : "</body></html>")));
  });
  qv::note::NoteFetchSettings settings;
  settings.connect_timeout = 5s;
  settings.request_timeout = 10s;
  settings.trusted_roots = qv::net::TrustedRoots::from_pem(pki.ca_cert_pem).value();
  // The URLs keep the service's host name on port 443 while the connection goes to the loopback
  // server's port.
  settings.connect_overrides.push_back({"www.xiaohongshu.com", 443, "127.0.0.1", server.port()});

  EXPECT_EQ(qv::note::extract_note("https://www.xiaohongshu.com/explore/crash", settings),
            R"({"source_url":"https://www.xiaohongshu.com/explore/crash","title":"春日穿搭",)"
            R"("body":"","hashtags":[]})");
  EXPECT_EQ(qv::note::extract_note("https://www.xiaohongshu.com/explore/ok", settings),
            R"({"source_url":"https://www.xiaohongshu.com/explore/ok","title":"春日穿搭",)"
            R"("body":"","hashtags":[]})");
  // errno is cleared so that ECHILD can only come from this waitpid: -1 with ECHILD means the
  // process has no child at all, running or finished.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child is left behind";
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
