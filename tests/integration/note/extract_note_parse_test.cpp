// Note pages that broke the HTML parser this project used before, served by a real TLS server on
// loopback: each is parsed in this process, on the calling thread, and answers with the note its
// meta tags declare.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <map>

#include "note/note_fetch.hpp"
#include "note/note_page.hpp"
#include "support/test_pki.hpp"
#include "support/tls_server.hpp"

namespace {

using namespace std::chrono_literals;

std::string page(std::string_view description, std::string_view tail) {
  return "<html><head><meta property=\"og:title\" content=\"春日穿搭 - 小红书\">"
         "<meta name=\"description\" content=\"" +
         std::string(description) + "\"></head><body>" + std::string(tail);
}

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

TEST(ExtractNoteParse, PagesThatBrokeThePreviousParserAreRecognised) {
  // Each path serves one page: a crash of the old parser, nesting that took it past ten seconds,
  // and a control character that it replaced.
  const std::map<std::string, std::string> pages = {
      {"/explore/crash", page("", "<table><svg><select><title><select><table>")},
      {"/explore/deep", page("", repeat("<div>", 200'000) + repeat("<b><i><a>", 100'000))},
      {"/explore/vt", page("a\x0b"
                           "b #x\x0b#y",
                           "</body></html>")},
  };
  const support::TestPki pki = support::make_test_pki(support::note_host_names());
  support::TlsServer server(
      pki, [&](const support::HttpRequest& req, support::TlsConnection& conn) {
        const auto it = pages.find(req.target);
        conn.send(support::response(it == pages.end() ? 404 : 200,
                                    it == pages.end() ? std::string() : it->second));
      });
  qv::note::NoteFetchSettings settings;
  settings.connect_timeout = 5s;
  settings.request_timeout = 10s;
  settings.trusted_roots = qv::net::TrustedRoots::from_pem(pki.ca_cert_pem).value();
  settings.connect_overrides.push_back({"www.xiaohongshu.com", 443, "127.0.0.1", server.port()});

  for (const char* path : {"/explore/crash", "/explore/deep"}) {
    EXPECT_EQ(qv::note::extract_note(std::string("https://www.xiaohongshu.com") + path, settings),
              std::string(R"({"source_url":"https://www.xiaohongshu.com)") + path +
                  R"(","title":"春日穿搭","body":"","hashtags":[]})");
  }
  EXPECT_EQ(qv::note::extract_note("https://www.xiaohongshu.com/explore/vt", settings),
            R"({"source_url":"https://www.xiaohongshu.com/explore/vt","title":"春日穿搭",)"
            R"("body":"a b #x #y","hashtags":["x","y"]})");
  // No process was started for any of them.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
