/*
 * Tests the share-link path. find_share_link picks a candidate link out of pasted text, and
 * parse_share_link turns it into a URL. validate_share_url accepts only https on the two note
 * domains or their subdomains, and share_redirect_policy decides at each redirect whether to
 * follow, stop or fail. verdict chains parsing and validation, returning an empty string or the
 * first error. Error texts and domain names are pinned by their byte lengths.
 */
#include "note/share_link.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using qv::net::RedirectAction;
using qv::note::ERR_BAD_SHARE_LINK;
using qv::note::ERR_SHARE_LINK_HOST;
using qv::note::ERR_SHARE_LINK_NOT_HTTPS;
using qv::note::find_share_link;
using qv::note::parse_share_link;
using qv::note::share_redirect_policy;
using qv::note::validate_share_url;
using namespace std::string_view_literals;

// link is nullopt when no piece of the text qualifies.
struct PickCase {
  const char* text;
  std::optional<std::string> link;
};

TEST(FindShareLink, PicksAndTrimsTheFirstPieceThatStartsWithAScheme) {
  const PickCase cases[] = {
      {"看看这篇 https://xhslink.com/a/AbC， 复制本条信息", "https://xhslink.com/a/AbC"},
      {"https://xhslink.com/a/AbC).", "https://xhslink.com/a/AbC"},
      {"https://xhslink.com/a/AbC）。", "https://xhslink.com/a/AbC"},
      {"https://xhslink.com/a/AbC】，", "https://xhslink.com/a/AbC"},
      {"https://xhslink.com/a/AbC],.,", "https://xhslink.com/a/AbC"},
      // Only closing characters go, and only at the ends.
      {"https://xhslink.com/a/(AbC).x", "https://xhslink.com/a/(AbC).x"},
      {"(https://xhslink.com/a/AbC)", std::nullopt},
      // Text glued in front hides the link; text glued behind stays part of it.
      {"打开https://xhslink.com/a/AbC", std::nullopt},
      {"https://xhslink.com/a/AbC复制本条", "https://xhslink.com/a/AbC复制本条"},
      {"HTTPS://XHSLINK.COM/a/AbC", std::nullopt},
      {"Https://xhslink.com/a/AbC", std::nullopt},
      {"https:/xhslink.com", std::nullopt},
      // Separators: U+3000 and U+00A0 are whitespace, U+200B is not.
      {"https://xhslink.com/a/1\u3000https://xhslink.com/a/2", "https://xhslink.com/a/1"},
      {"https://xhslink.com/a/1\u00A0https://xhslink.com/a/2", "https://xhslink.com/a/1"},
      {"https://xhslink.com/a/1\u200Bhttps://xhslink.com/a/2",
       "https://xhslink.com/a/1\u200Bhttps://xhslink.com/a/2"},
      {"\t\nhttps://xhslink.com/a/1\r\n", "https://xhslink.com/a/1"},
      // The first qualifying piece wins, whatever its scheme.
      {"http://xhslink.com/a/1 https://xhslink.com/a/2", "http://xhslink.com/a/1"},
      {"no link here, only words.", std::nullopt},
      {"", std::nullopt},
      {"https://", "https://"},
  };
  for (const auto& c : cases) EXPECT_EQ(find_share_link(c.text), c.link) << c.text;
}

// What the command answers for a picked link: "" for acceptance, else the error text.
std::string verdict(std::string_view link) {
  // A link that fails to parse returns here, so it never reaches the scheme or host check.
  auto url = parse_share_link(link);
  if (!url) return url.error();
  auto ok = validate_share_url(*url);
  return ok ? std::string() : ok.error();
}

struct LinkCase {
  std::string_view link;
  std::string_view answer;
};

// The host is checked after URL host parsing, which percent-decodes, maps fullwidth forms to ASCII
// and treats U+3002 as a dot. Userinfo before "@" is ignored. A host passes if it equals a note
// domain or ends with a dot plus one. A trailing dot, a look-alike label, an IP literal or a
// different ASCII label gives the host error. Text that cannot parse as a host at all, such as a
// bad port, a space or U+0000, gives the bad-link error.
TEST(ValidateShareUrl, AcceptsOnlyHttpsOnTheTwoDomains) {
  const LinkCase cases[] = {
      {"https://xhslink.com/a/AbCdEf123", ""},
      {"https://www.xiaohongshu.com/explore/64f1?xsec_token=AB", ""},
      {"https://xiaohongshu.com/", ""},
      {"https://a.b.c.xhslink.com/", ""},
      {"https://WWW.XiaoHongShu.COM/explore/1", ""},
      {"https://xhslink.com:8443/a", ""},
      {"https://xhslink.com:443/a", ""},
      {"https://evil.example@xhslink.com/a", ""},
      {"https://%78hslink.com/a", ""},                // percent-encoded host
      {"https://\uFF58\uFF48\uFF53link.com/a", ""},   // fullwidth letters map to ASCII
      {"https://xhslink\u3002com/a", ""},             // ideographic full stop is a dot
      {"https://xhslink.com/a/AbC\u590D\u5236", ""},  // glued text lands in the path
      {"http://xhslink.com/a", ERR_SHARE_LINK_NOT_HTTPS},
      {"http://evil.example/a", ERR_SHARE_LINK_NOT_HTTPS},
      {"https://xhslink.com./a", ERR_SHARE_LINK_HOST},
      {"https://evilxhslink.com/a", ERR_SHARE_LINK_HOST},
      {"https://xiaohongshu.com.evil.example/a", ERR_SHARE_LINK_HOST},
      {"https://xhslink.com@evil.example/a", ERR_SHARE_LINK_HOST},
      {"https://xhslink.com\u590D\u5236/a", ERR_SHARE_LINK_HOST},  // glued to the host
      {"https://127.0.0.1/a", ERR_SHARE_LINK_HOST},
      {"https://[::1]/a", ERR_SHARE_LINK_HOST},
      {"https://xn--xhslink-9ya.com/a", ERR_SHARE_LINK_HOST},
      {"https://", ERR_BAD_SHARE_LINK},
      {"https://xhslink.com:65536/a", ERR_BAD_SHARE_LINK},
      {"https://xhslink.com:44x/a", ERR_BAD_SHARE_LINK},
      {"https://[::1/a", ERR_BAD_SHARE_LINK},
      {"https://xhs link.com/a", ERR_BAD_SHARE_LINK},
      {"https://xhslink.com%2Fa/", ERR_BAD_SHARE_LINK},
      {"https://1.2.3.256/", ERR_BAD_SHARE_LINK},
      // Fullwidth punctuation glued to the host maps to ASCII punctuation that a host may hold:
      // the host is another one.
      {"https://xhslink.com\uFF0C\u590D\u5236\u672C\u6761\u4FE1\u606F", ERR_SHARE_LINK_HOST},
      {"https://xhslink.com\uFF08\u5C0F\u7EA2\u4E66\uFF09", ERR_SHARE_LINK_HOST},
      {"https://www.xiaohongshu.com\uFF0C/explore/1", ERR_SHARE_LINK_HOST},
      // A subdomain holding such characters, or symbols, is a subdomain all the same.
      {"https://\u7B14\u8BB0\uFF08\u4E00\uFF09.xhslink.com/a", ""},
      {"https://\u2665.www.xiaohongshu.com/explore/1", ""},
      // An emoji label in Punycode beside a label that is not ASCII.
      {"https://xn--ls8h.\u7B14\u8BB0.xhslink.com/a", ""},
      {"https://\u7B14\u8BB0.xn--ls8h.xiaohongshu.com/a", ""},
      // U+0000 is a forbidden domain code point wherever it stands, percent-encoded or not, and
      // nothing after it is lost.
      {"https://www.xiaohongshu.com%00\u00E4.evil.com/x", ERR_BAD_SHARE_LINK},
      {"https://www.xiaohongshu.com\0\u00E4.evil.com/x"sv, ERR_BAD_SHARE_LINK},
      {"https://%00\u00E4.xhslink.com/a", ERR_BAD_SHARE_LINK},
      {"https://\u00E4%00.xhslink.com/a", ERR_BAD_SHARE_LINK},
      {"https://\u00E4.xhslink.com%00/a", ERR_BAD_SHARE_LINK},
      {"https://xhslink.com%00/a", ERR_BAD_SHARE_LINK},
  };
  for (const auto& c : cases) EXPECT_EQ(verdict(c.link), c.answer) << c.link;
}

// A data: URL has no host, so getting the scheme error here shows the scheme is checked before the
// host.
TEST(ValidateShareUrl, ChecksTheSchemeBeforeTheHost) {
  auto url = parse_share_link("data:text/plain,hello");
  ASSERT_TRUE(url);
  EXPECT_EQ(validate_share_url(*url).error(), ERR_SHARE_LINK_NOT_HTTPS);
}

// Text glued behind the link parses into the path and is percent-encoded there, so the host stays
// intact and the URL still validates.
TEST(ParseShareLink, KeepsGluedTextPercentEncodedInThePath) {
  const auto link = find_share_link("复制这条 https://xhslink.com/a/AbC复制本条信息");
  ASSERT_TRUE(link);
  auto url = parse_share_link(*link);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(),
            "https://xhslink.com/a/AbC%E5%A4%8D%E5%88%B6%E6%9C%AC%E6%9D%A1%E4%BF%A1%E6%81%AF");
  EXPECT_TRUE(validate_share_url(*url));
}

// A failed parse is recorded as a test failure and yields a default Url, so a mistyped table entry
// fails the test instead of dereferencing an empty result.
qv::web::Url url_of(std::string_view text) {
  auto url = qv::web::parse_url(text);
  EXPECT_TRUE(url) << text;
  return url ? *url : qv::web::Url{};
}

// The span holds the requests already made, starting with the share link itself. With requested =
// 5, four redirects have been followed and this would be the fifth, so it fails even toward a good
// target. Before that, a plain-http or foreign target stops the chain without failing.
TEST(ShareRedirectPolicy, FollowsFourRedirectsOnTheDomainsAndFailsTheFifth) {
  const std::vector<qv::web::Url> chain = {
      url_of("https://xhslink.com/a/1"), url_of("https://www.xiaohongshu.com/r/1"),
      url_of("https://www.xiaohongshu.com/r/2"), url_of("https://www.xiaohongshu.com/r/3"),
      url_of("https://www.xiaohongshu.com/r/4")};
  const auto good = url_of("https://www.xiaohongshu.com/explore/1");
  const auto plain = url_of("http://www.xiaohongshu.com/explore/1");
  const auto foreign = url_of("https://login.example/explore/1");
  const std::span<const qv::web::Url> all(chain);
  struct Case {
    std::size_t requested;
    const qv::web::Url& target;
    RedirectAction action;
  };
  const Case cases[] = {
      {1, good, RedirectAction::Follow},  {2, good, RedirectAction::Follow},
      {3, good, RedirectAction::Follow},  {4, good, RedirectAction::Follow},
      {5, good, RedirectAction::Fail},    {1, plain, RedirectAction::Stop},
      {4, foreign, RedirectAction::Stop}, {5, foreign, RedirectAction::Fail},
  };
  for (const auto& c : cases)
    EXPECT_EQ(share_redirect_policy(c.target, all.first(c.requested), 302), c.action)
        << c.requested << " " << c.target.href();
  EXPECT_EQ(qv::note::ERR_TOO_MANY_REDIRECTS, "too many redirects");
}

// Byte lengths pin the exact UTF-8 error texts and the two bare domain names, 15 and 11 bytes,
// without repeating them here.
TEST(ShareLinkTexts, AreTheExactUtf8Texts) {
  EXPECT_EQ(qv::note::ERR_NO_SHARE_LINK.size(), 45u);
  EXPECT_EQ(ERR_BAD_SHARE_LINK.size(), 30u);
  EXPECT_EQ(ERR_SHARE_LINK_NOT_HTTPS.size(), 46u);
  EXPECT_EQ(ERR_SHARE_LINK_HOST.size(), 45u);
  EXPECT_EQ(qv::note::NOTE_SERVICE_DOMAIN.size(), 15u);
  EXPECT_EQ(qv::note::NOTE_SHORT_LINK_DOMAIN.size(), 11u);
}

}  // namespace
