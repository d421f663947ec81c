// The note command against a real TLS server on loopback that misbehaves on purpose. The note
// service's host names are sent to the loopback server through the fetch settings.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "note/extract_note.hpp"
#include "note/note_fetch.hpp"
#include "note/note_page.hpp"
#include "note/share_link.hpp"
#include "platform/app/command_request.hpp"
#include "support/test_pki.hpp"
#include "support/tls_server.hpp"

namespace {

using namespace std::chrono_literals;
using qv::note::extract_note;
using qv::note::MAX_NOTE_PAGE_BYTES;
using qv::note::NoteFetchSettings;
using support::chunk;
using support::HttpRequest;
using support::response;
using support::response_head;
using support::TlsConnection;

constexpr const char* kShortLink = "https://xhslink.com/a/Ab1";

// One PKI serves the whole test binary and is built on first use; its certificates cover the names
// from note_host_names.
const support::TestPki& pki() {
  static const support::TestPki instance = support::make_test_pki(support::note_host_names());
  return instance;
}

// The roots are parsed once, and every call returns the same roots.
std::shared_ptr<const qv::net::TrustedRoots> test_root() {
  static const auto roots = qv::net::TrustedRoots::from_pem(pki().ca_cert_pem).value();
  return roots;
}

// The default title carries the " - " suffix that the expected answers drop, and the default
// description holds two hashtags, which the answers list in the same order.
std::string note_page(std::string_view title = "春日穿搭 - 小红书",
                      std::string_view description = "今天的分享 #穿搭 #春天") {
  return "<!doctype html><html><head><meta property=\"og:title\" content=\"" + std::string(title) +
         "\"><meta name=\"description\" content=\"" + std::string(description) +
         "\"></head><body></body></html>";
}

// A page of exactly `size` bytes: the note page padded with a comment.
std::string page_of_size(std::size_t size) {
  std::string page = note_page();
  const std::string open = "<!--", close = "-->";
  // The comment takes the page to exactly `size` bytes: for a 300-byte page and a size of 1000,
  // 1000 - 300 - 4 - 3 = 693 x's fill it. The size must be at least the page plus seven bytes, or
  // the subtraction wraps.
  page += open + std::string(size - page.size() - open.size() - close.size(), 'x') + close;
  return page;
}

// The rejection text, or a marker with the answer, so that a failed check prints readable text.
std::string rejection(const std::expected<std::string, std::string>& answer) {
  // The "resolved: " prefix keeps a successful answer from ever equalling an expected error text.
  return answer ? "resolved: " + *answer : answer.error();
}

// Routes by request target; an unknown target gets a 404.
using Routes = std::map<std::string, std::function<void(const HttpRequest&, TlsConnection&)>>;

// serve must run before settings, because settings reads the port of server_; each test builds its
// own server.
class NoteFetchTest : public ::testing::Test {
 protected:
  void serve(Routes routes) {
    server_ = std::make_unique<support::TlsServer>(
        pki(), [routes = std::move(routes)](const HttpRequest& req, TlsConnection& conn) {
          // Targets are matched exactly, query string included, as with the
          // "/explore/64f1?xsec_token=AB%2Fc" route below.
          if (auto it = routes.find(req.target); it != routes.end())
            it->second(req, conn);
          else
            conn.send(response(404, "not here"));
        });
  }

  NoteFetchSettings settings(std::chrono::milliseconds request_timeout = 10s) const {
    NoteFetchSettings s;
    s.connect_timeout = 5s;
    s.request_timeout = request_timeout;
    s.trusted_roots = test_root();
    // example.com also points at the loopback server, so a redirect to it would show up in the
    // server's requests if the client followed it.
    for (const char* host :
         {"xhslink.com", "www.xiaohongshu.com", "xiaohongshu.com", "example.com"})
      s.connect_overrides.push_back({host, 443, "127.0.0.1", server_->port()});
    return s;
  }

  std::unique_ptr<support::TlsServer> server_;
};

// The handler sends the same bytes whatever the request is.
auto send(std::string bytes) {
  return [bytes = std::move(bytes)](const HttpRequest&, TlsConnection& conn) { conn.send(bytes); };
}

auto redirect(int status, std::string location) {
  // Each redirect also sets a cookie, so later requests show whether the client carried cookies
  // from one hop to the next.
  return send(response(status, "", {"Location: " + location, "Set-Cookie: sid=secret; Path=/"}));
}

TEST_F(NoteFetchTest, FollowsShortLinkToMainDomainAndParsesThePage) {
  // The chain is a short link, then a scheme-relative Location, then a path-relative one with a
  // query and a fragment: the route has no "#top", since the fragment never reaches the server,
  // yet the source_url keeps it.
  serve({
      {"/a/Ab1", redirect(302, "//www.xiaohongshu.com/discovery/item/64f1")},
      {"/discovery/item/64f1", redirect(301, "/explore/64f1?xsec_token=AB%2Fc#top")},
      // Not HTML by its Content-Type, parsed as HTML all the same.
      {"/explore/64f1?xsec_token=AB%2Fc",
       send(response(200, note_page(), {"Content-Type: application/json"}))},
  });
  // The link is picked out of surrounding text and ends before the full-width comma.
  auto answer = extract_note("看看这篇笔记 https://xhslink.com/a/Ab1， 复制打开", settings());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  EXPECT_EQ(*answer,
            R"({"source_url":"https://www.xiaohongshu.com/explore/64f1?xsec_token=AB%2Fc#top",)"
            R"("title":"春日穿搭","body":"今天的分享 #穿搭 #春天","hashtags":["穿搭","春天"]})");

  // Every request carries exactly our two headers after Host, in order, and no cookie from the
  // redirect that set one.
  const auto requests = server_->requests();
  // One request per hop: the short link, the discovery page and the explore page.
  ASSERT_EQ(requests.size(), 3u);
  for (const HttpRequest& req : requests) {
    EXPECT_EQ(req.method, "GET");
    // Exactly three headers means no Cookie header was sent after the redirects set one.
    ASSERT_EQ(req.headers.size(), 3u) << req.target;
    EXPECT_EQ(req.headers[0].first, "Host");
    EXPECT_EQ(req.headers[1], (std::pair<std::string, std::string>{
                                  "User-Agent", std::string(qv::note::NOTE_USER_AGENT)}));
    EXPECT_EQ(req.headers[2],
              (std::pair<std::string, std::string>{"Accept", std::string(qv::note::NOTE_ACCEPT)}));
  }
  // The Host header follows each redirect: the short-link host first and the main host last.
  EXPECT_EQ(requests[0].header_values("Host"), std::vector<std::string>{"xhslink.com"});
  EXPECT_EQ(requests[2].header_values("Host"), std::vector<std::string>{"www.xiaohongshu.com"});
}

TEST_F(NoteFetchTest, DeclaredAndReceivedSizeLimits) {
  // A page of exactly the limit must be accepted and one byte more refused, both for a declared
  // length and for a chunked body.
  const std::string exact = page_of_size(MAX_NOTE_PAGE_BYTES);
  const std::string over = page_of_size(MAX_NOTE_PAGE_BYTES + 1);
  auto chunked = [](std::string body, bool finish) {
    return [body = std::move(body), finish](const HttpRequest&, TlsConnection& conn) {
      if (!conn.send(response_head(200, {"Transfer-Encoding: chunked"}))) return;
      for (std::size_t at = 0; at < body.size(); at += 65536)
        if (!conn.send(chunk(std::string_view(body).substr(at, 65536)))) return;
      // Stalling instead of ending the body shows that the limit, not the end, stopped reading.
      if (finish)
        conn.send(chunk(""));
      else
        conn.pause(30s);
    };
  };
  serve({
      {"/declared-exact", send(response(200, exact))},
      // The head alone, then a stall: refusing it must not wait for any body.
      {"/declared-over",
       [](const HttpRequest&, TlsConnection& conn) {
         // Only the head is sent and the connection stays open, so the refusal can come only from
         // the declared length.
         if (conn.send(response_head(
                 200, {"Content-Length: " + std::to_string(MAX_NOTE_PAGE_BYTES + 1)})))
           conn.pause(30s);
       }},
      {"/chunked-exact", chunked(exact, true)},
      {"/chunked-over", chunked(over, false)},
  });
  struct Case {
    const char* path;
    std::optional<std::string_view> error;
  };
  const Case cases[] = {
      {"/declared-exact", std::nullopt},
      {"/declared-over", qv::note::ERR_NOTE_PAGE_TOO_LARGE},
      {"/chunked-exact", std::nullopt},
      {"/chunked-over", qv::note::ERR_NOTE_PAGE_TOO_LARGE},
  };
  for (const Case& c : cases) {
    // The longer timeout leaves room for transfers of a page at the limit.
    auto answer = extract_note(std::string("https://www.xiaohongshu.com") + c.path, settings(20s));
    if (c.error) {
      EXPECT_EQ(rejection(answer), *c.error) << c.path;
    } else {
      ASSERT_TRUE(answer.has_value()) << c.path << ": " << answer.error();
      EXPECT_EQ(nlohmann::json::parse(*answer)["title"], "春日穿搭") << c.path;
    }
  }
}

TEST_F(NoteFetchTest, StatusRuleAndStoppedRedirects) {
  serve({
      {"/missing", send(response(404, "gone"))},
      {"/foreign", redirect(302, "https://example.com/elsewhere")},
      {"/plain", redirect(301, "http://www.xiaohongshu.com/explore/1")},
      {"/error", send(response(500, note_page()))},
      {"/empty", send(response_head(204, {}))},
  });
  struct Case {
    const char* path;
    std::string error;
  };
  // A redirect to a foreign host or to plain http is not followed and is reported with its own
  // status, like 404 and 500. A 204 with no body reaches the page check and is not recognized.
  const Case cases[] = {
      {"/missing", "公开笔记读取失败（HTTP 404），请改为粘贴笔记正文。"},
      {"/foreign", "公开笔记读取失败（HTTP 302），请改为粘贴笔记正文。"},
      {"/plain", "公开笔记读取失败（HTTP 301），请改为粘贴笔记正文。"},
      {"/error", "公开笔记读取失败（HTTP 500），请改为粘贴笔记正文。"},
      {"/empty", std::string(qv::note::ERR_NOTE_NOT_RECOGNIZED)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(
        rejection(extract_note(std::string("https://www.xiaohongshu.com") + c.path, settings())),
        c.error)
        << c.path;
  // Stopped redirects were never followed.
  for (const HttpRequest& req : server_->requests()) EXPECT_NE(req.target, "/elsewhere");
}

TEST_F(NoteFetchTest, FollowsFourRedirectsAndFailsOnTheFifth) {
  Routes routes;
  for (int i = 0; i < 5; ++i)
    routes["/r" + std::to_string(i)] = redirect(302 + (i % 2) * 5, "/r" + std::to_string(i + 1));
  // This overwrites the /r4 redirect made in the loop, so the chain r0 to r4 holds four redirects.
  routes["/r4"] = send(response(200, note_page()));
  routes["/s0"] = redirect(302, "/s1");
  for (int i = 1; i < 6; ++i)
    routes["/s" + std::to_string(i)] = redirect(302, "/s" + std::to_string(i + 1));
  // The s chain holds five redirects, s0 to s4, before the page at /s5.
  routes["/s5"] = send(response(200, note_page()));
  serve(std::move(routes));

  auto four = extract_note("https://www.xiaohongshu.com/r0", settings());
  ASSERT_TRUE(four.has_value()) << four.error();
  EXPECT_EQ(nlohmann::json::parse(*four)["source_url"], "https://www.xiaohongshu.com/r4");

  const std::size_t before = server_->requests().size();
  EXPECT_EQ(rejection(extract_note("https://www.xiaohongshu.com/s0", settings())),
            qv::note::ERR_NOTE_FETCH);
  // s0 to s4 are requested and s5 never is: the fifth redirect is refused without being followed.
  EXPECT_EQ(server_->requests().size() - before, 5u);
}

// A percent-encoded NUL in a host once cut it short to one of the two domains. A link or a
// Location like that is no valid URL: the link is refused and the redirect is not followed.
TEST_F(NoteFetchTest, RefusesAHostWithANulInTheLinkAndInARedirect) {
  // The host holds a percent-encoded NUL followed by a non-ASCII letter.
  const std::string cut_host = "https://www.xiaohongshu.com%00\u00E4.evil.com/x";
  serve({
      {"/nul", redirect(302, cut_host)},
      {"/x", send(response(200, note_page()))},
  });
  // As a Location the URL stops the redirect, which is reported with its 302 status; as the pasted
  // link it is refused before any request is made.
  EXPECT_EQ(rejection(extract_note("https://www.xiaohongshu.com/nul", settings())),
            "公开笔记读取失败（HTTP 302），请改为粘贴笔记正文。");
  EXPECT_EQ(rejection(extract_note(cut_host, settings())), qv::note::ERR_BAD_SHARE_LINK);
  for (const HttpRequest& req : server_->requests()) EXPECT_NE(req.target, "/x");
}

TEST_F(NoteFetchTest, BrokenTransfersAndTimeOuts) {
  // /stall-head sends nothing, which gives the generic fetch error; every other route sends a head
  // and part of a body, which gives the incomplete-page error.
  serve({
      {"/stall-head", [](const HttpRequest&, TlsConnection& conn) { conn.pause(30s); }},
      {"/stall-body",
       [](const HttpRequest&, TlsConnection& conn) {
         // The head declares 5000 bytes, but the page sent is shorter, so the body cannot end
         // before the timeout.
         if (conn.send(response_head(200, {"Content-Length: 5000"}) + note_page())) conn.pause(30s);
       }},
      {"/stall-chunked",
       [](const HttpRequest&, TlsConnection& conn) {
         if (conn.send(response_head(200, {"Transfer-Encoding: chunked"}) + chunk(note_page())))
           conn.pause(30s);
       }},
      {"/short", send(response_head(200, {"Content-Length: 5000"}) + note_page())},
      {"/short-chunked",
       send(response_head(200, {"Transfer-Encoding: chunked"}) + chunk(note_page()))},
  });
  struct Case {
    const char* path;
    std::string_view error;
  };
  const Case cases[] = {
      {"/stall-head", qv::note::ERR_NOTE_FETCH},
      {"/stall-body", qv::note::ERR_NOTE_PAGE_INCOMPLETE},
      {"/stall-chunked", qv::note::ERR_NOTE_PAGE_INCOMPLETE},
      {"/short", qv::note::ERR_NOTE_PAGE_INCOMPLETE},
      {"/short-chunked", qv::note::ERR_NOTE_PAGE_INCOMPLETE},
  };
  // The time-out must leave room for the handshake on a busy machine; the cases run side by side
  // so that the waits overlap.
  const NoteFetchSettings short_timeout = settings(3s);
  // Each case runs on its own thread so that the 3 s timeouts overlap. short_timeout is captured
  // by reference and stays alive until every future has been read.
  std::vector<std::future<std::expected<std::string, std::string>>> answers;
  for (const Case& c : cases)
    answers.push_back(std::async(std::launch::async, [&short_timeout, path = c.path] {
      return extract_note(std::string("https://www.xiaohongshu.com") + path, short_timeout);
    }));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(rejection(answers[i].get()), cases[i].error) << cases[i].path;
}

TEST_F(NoteFetchTest, RefusesAnUntrustedServerAndAnUnreachableOne) {
  serve({{"/explore/1", send(response(200, note_page()))}});

  NoteFetchSettings builtin_roots = settings();
  // The server's certificate comes from the test CA, and these roots are expected not to trust it,
  // so the handshake fails as a fetch error.
  builtin_roots.trusted_roots = qv::net::TrustedRoots::builtin();
  EXPECT_EQ(rejection(extract_note("https://www.xiaohongshu.com/explore/1", builtin_roots)),
            qv::note::ERR_NOTE_FETCH);

  const std::uint16_t port = server_->port();
  // With the server gone, connecting to its old port fails.
  server_.reset();  // nothing listens there any more
  // These settings are built from scratch, with default timeouts and one override pointing at the
  // closed port.
  NoteFetchSettings closed;
  closed.trusted_roots = test_root();
  closed.connect_overrides.push_back({"www.xiaohongshu.com", 443, "127.0.0.1", port});
  EXPECT_EQ(rejection(extract_note("https://www.xiaohongshu.com/explore/1", closed)),
            qv::note::ERR_NOTE_FETCH);
}

TEST_F(NoteFetchTest, TakesTheBodyAsSentAndDecodesItAsUtf8) {
  // "小红书笔记" in GBK, declared as GBK by both the response and the page.
  const std::string gbk_title = "\xD0\xA1\xBA\xEC\xCA\xE9\xB1\xCA\xBC\xC7";
  serve({
      {"/gbk", send(response(200, "<meta charset=\"gbk\">" + note_page(gbk_title, "abc #tag"),
                             {"Content-Type: text/html; charset=GBK"}))},
      // A content coding the client never asked for is not undone: the bytes are the page.
      {"/coded", send(response(200, note_page(), {"Content-Encoding: gzip"}))},
  });
  auto coded = extract_note("https://www.xiaohongshu.com/coded", settings());
  ASSERT_TRUE(coded.has_value()) << coded.error();
  EXPECT_EQ(nlohmann::json::parse(*coded)["title"], "春日穿搭");

  auto answer = extract_note("https://www.xiaohongshu.com/gbk", settings());
  ASSERT_TRUE(answer.has_value()) << answer.error();
  const auto json = nlohmann::json::parse(*answer);
  // Two byte pairs happen to be well-formed UTF-8 and stay; every other maximal invalid
  // subsequence becomes one U+FFFD.
  const std::string r = "\xEF\xBF\xBD";
  // Decoding ignores the GBK charset declared in both the header and the meta tag.
  EXPECT_EQ(json["title"], "\xD0\xA1" + r + r + r + r + "\xCA\xBC" + r);
  EXPECT_EQ(json["body"], "abc #tag");
}

// Content-Length frames the body: two that disagree, or one past 64 bits, leave the body's end
// unknown, and the response is refused as a failed send rather than read to the close.
TEST_F(NoteFetchTest, MalformedContentLengthIsAFailedSend) {
  const std::string page = note_page();
  const std::string length = "Content-Length: " + std::to_string(page.size());
  auto framed = [&](std::vector<std::string> lines) {
    return send(response_head(200, lines) + page);
  };
  // A response of 2^64 - 1 declared bytes is framed and then refused by the page limit; repeated
  // equal values and leading zeros are accepted; Transfer-Encoding makes the conflicting lengths
  // irrelevant.
  serve({
      {"/conflicting", framed({"Content-Length: 5000", length})},
      {"/conflicting-list", framed({length + ", 5000"})},
      {"/past-64-bits", framed({"Content-Length: 18446744073709551616"})},
      {"/twenty-nines", framed({"Content-Length: 99999999999999999999"})},
      {"/largest", framed({"Content-Length: 18446744073709551615"})},
      {"/repeated", framed({length, length + " , " + std::to_string(page.size())})},
      {"/leading-zeros",
       framed({"Content-Length: 0000000000000000000000" + std::to_string(page.size())})},
      // A coded body has no declared length, whatever Content-Length says.
      {"/chunked", send(response_head(200, {"Content-Length: 1", "Content-Length: 2",
                                            "Transfer-Encoding: chunked"}) +
                        chunk(page) + chunk(""))},
  });
  struct Case {
    const char* path;
    std::optional<std::string_view> error;
  };
  const Case cases[] = {
      {"/conflicting", qv::note::ERR_NOTE_FETCH},
      {"/conflicting-list", qv::note::ERR_NOTE_FETCH},
      {"/past-64-bits", qv::note::ERR_NOTE_FETCH},
      {"/twenty-nines", qv::note::ERR_NOTE_FETCH},
      {"/largest", qv::note::ERR_NOTE_PAGE_TOO_LARGE},
      {"/repeated", std::nullopt},
      {"/leading-zeros", std::nullopt},
      {"/chunked", std::nullopt},
  };
  for (const Case& c : cases) {
    auto answer = extract_note(std::string("https://www.xiaohongshu.com") + c.path, settings());
    if (c.error)
      EXPECT_EQ(rejection(answer), *c.error) << c.path;
    else
      EXPECT_TRUE(answer.has_value()) << c.path << ": " << rejection(answer);
  }
}

// The command entry: the argument is checked first, and the responder answers exactly once.
TEST(RunExtractNote, AnswersOnceThroughTheResponder) {
  // Every case is a rejection: a missing argument, a wrong type, text with no link, a plain-http
  // link and a host that only starts with the short-link domain.
  struct Case {
    nlohmann::json args;
    std::string rejection;
  };
  const Case cases[] = {
      {nlohmann::json::object(),
       qv::app::missing_argument_text("extract_xiaohongshu_note", "input")},
      {{{"input", 7}},
       qv::app::argument_type_text("extract_xiaohongshu_note", "input", "a string")},
      {{{"input", "没有链接的文字"}}, std::string(qv::note::ERR_NO_SHARE_LINK)},
      {{{"input", "http://xhslink.com/a/1"}}, std::string(qv::note::ERR_SHARE_LINK_NOT_HTTPS)},
      {{{"input", "https://xhslink.com.evil.test/a/1"}},
       std::string(qv::note::ERR_SHARE_LINK_HOST)},
  };
  for (const Case& c : cases) {
    std::atomic<int> answers{0};
    nlohmann::json rejected;
    qv::app::CommandRequest request;
    request.command = "extract_xiaohongshu_note";
    request.args = c.args;
    // The responder takes two callbacks, one for a text answer and one for a JSON rejection. Both
    // count answers, so a second answer of either kind would show up in the count.
    request.responder = std::make_shared<qv::app::Responder>([&](std::string) { ++answers; },
                                                             [&](nlohmann::json value) {
                                                               ++answers;
                                                               rejected = std::move(value);
                                                             });
    // The request is moved in, so the responder is reached only through the command.
    qv::note::run_extract_note(std::move(request));
    EXPECT_EQ(answers.load(), 1) << c.args.dump();
    EXPECT_EQ(rejected, nlohmann::json(c.rejection)) << c.args.dump();
  }
}

}  // namespace
