// What the web-platform-tests data does not reach: parsing with a state override (the setters'
// and URL Pattern's canonicalisation), bytes that are not UTF-8, and the percent-encode sets.
#include "platform/web/url.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/web/percent_encode.hpp"
#include "platform/web/url_punycode.hpp"

namespace {

using qv::web::parse_url;
using qv::web::parse_url_with_override;
using qv::web::Url;
using qv::web::UrlOverride;

// Parses text and records a failure, without stopping, when it is rejected; it then returns a
// default Url so the caller can go on, and the caller's later expectations fail as well.
Url parsed(std::string_view text) {
  auto url = parse_url(text);
  EXPECT_TRUE(url) << text;
  return url ? *url : Url{};
}

// One setter-style call: parse url, run parse_url_with_override on input starting from state, then
// compare the success flag and, on success, the href.
struct OverrideCase {
  const char* url;
  UrlOverride state;
  const char* input;
  bool ok;
  const char* href;  // the URL afterwards, when `ok`
};

TEST(UrlOverride, RunsTheParserFromTheGivenState) {
  // The rows show several rules. A port equal to the scheme default is dropped, trailing
  // non-digits after a port are ignored, and both 65536 and an empty port fail. Hostname refuses a
  // port while Host accepts one. Switching between a special and a non-special scheme keeps the
  // old scheme but still reports success.
  const OverrideCase cases[] = {
      {"https://a.test/p", UrlOverride::Port, "8080", true, "https://a.test:8080/p"},
      {"https://a.test:8080/p", UrlOverride::Port, "443", true, "https://a.test/p"},
      {"https://a.test/p", UrlOverride::Port, "81x", true, "https://a.test:81/p"},
      {"https://a.test/p", UrlOverride::Port, "65536", false, ""},
      {"https://a.test/p", UrlOverride::Port, "", false, ""},
      {"https://a.test/p", UrlOverride::Hostname, "EXAMPLE.com", true, "https://example.com/p"},
      {"https://a.test/p", UrlOverride::Hostname, "b.test:81", false, ""},
      {"https://a.test/p", UrlOverride::Host, "b.test:81", true, "https://b.test:81/p"},
      {"https://a.test/p", UrlOverride::Hostname, "[::1]", true, "https://[::1]/p"},
      {"https://a.test/p", UrlOverride::Hostname, "a b", false, ""},
      {"https://a.test/p", UrlOverride::SchemeStart, "http:", true, "http://a.test/p"},
      {"https://a.test:80/p", UrlOverride::SchemeStart, "http:", true, "http://a.test/p"},
      {"https://a.test/p", UrlOverride::SchemeStart, "foo:", true, "https://a.test/p"},
      {"foo://a.test/p", UrlOverride::SchemeStart, "https:", true, "foo://a.test/p"},
      {"https://a.test/", UrlOverride::PathStart, "/x/../y z", true, "https://a.test/y%20z"},
      {"https://a.test/", UrlOverride::PathStart, "/a?b#c", true, "https://a.test/a%3Fb%23c"},
      {"https://a.test/", UrlOverride::Query, "a b'#c", true, "https://a.test/?a%20b%27%23c"},
      {"foo://a.test/", UrlOverride::Query, "a b'", true, "foo://a.test/?a%20b'"},
      {"https://a.test/", UrlOverride::Fragment, "a b`", true, "https://a.test/#a%20b%60"},
  };
  for (const auto& c : cases) {
    Url url = parsed(c.url);
    // The path is emptied before running from PathStart, so the href holds only the new segments
    // and not the old ones in front of them.
    if (c.state == UrlOverride::PathStart) url.path.clear();
    const bool ok = parse_url_with_override(c.input, url, c.state);
    EXPECT_EQ(ok, c.ok) << c.url << " + " << c.input;
    // href is compared only when both the call and the row report success; a mismatch in the flag
    // has already been reported above.
    if (ok && c.ok) {
      EXPECT_EQ(url.href(), c.href) << c.url << " + " << c.input;
    }
  }
}

TEST(UrlOverride, OpaquePathTakesTheTextAsIs) {
  Url url = parsed("data:x");
  // Emptied for the same reason as PathStart above; the expected href keeps the space and
  // percent-encodes only the C0 control.
  url.path.clear();
  ASSERT_TRUE(parse_url_with_override("text/plain,a b\x01", url, UrlOverride::OpaquePath));
  EXPECT_EQ(url.href(), "data:text/plain,a b%01");
}

// Text that is not UTF-8 is read the way a UTF-8 decoder reads it: each maximal invalid
// sequence is one U+FFFD, which is then percent-encoded like any other code point.
TEST(UrlBytes, InvalidUtf8BecomesReplacementCharacters) {
  // Example: \xFF and the lone \xC3 are two maximal invalid sequences, giving two U+FFFD. \xE2\x82
  // is one truncated sequence, giving one. \xED\xA0\x80 gives three, since \xA0 cannot follow
  // \xED. Each U+FFFD is then written as %EF%BF%BD.
  EXPECT_EQ(parsed("https://a.test/\xFF\xC3?\xE2\x82#\xED\xA0\x80").href(),
            "https://a.test/%EF%BF%BD%EF%BF%BD?%EF%BF%BD#%EF%BF%BD%EF%BF%BD%EF%BF%BD");
  // The special https host goes through domain processing, which refuses the replacement
  // character, while the host of the non-special foo scheme is only percent-encoded.
  EXPECT_FALSE(parse_url("https://\xFF.test/"));
  EXPECT_EQ(parsed("foo://\xFF/").href(), "foo://%EF%BF%BD/");
}

TEST(PercentEncode, SetsNestAsTheStandardDefinesThem) {
  using qv::web::EncodeSet;
  using qv::web::percent_encode;
  // Every printable ASCII punctuation mark, DEL and a two-byte UTF-8 letter. Every set encodes DEL
  // and the non-ASCII bytes. Most sets contain the one before, but the query set leaves the
  // backtick alone, which the fragment set encodes.
  const std::string all = " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~\x7F\xC3\xA9";
  EXPECT_EQ(percent_encode(all, EncodeSet::C0Control),
            " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~%7F%C3%A9");
  EXPECT_EQ(percent_encode(all, EncodeSet::Fragment),
            "%20!%22#$%&'()*+,-./:;%3C=%3E?@[\\]^_%60{|}~%7F%C3%A9");
  EXPECT_EQ(percent_encode(all, EncodeSet::Query),
            "%20!%22%23$%&'()*+,-./:;%3C=%3E?@[\\]^_`{|}~%7F%C3%A9");
  EXPECT_EQ(percent_encode(all, EncodeSet::SpecialQuery),
            "%20!%22%23$%&%27()*+,-./:;%3C=%3E?@[\\]^_`{|}~%7F%C3%A9");
  EXPECT_EQ(percent_encode(all, EncodeSet::Path),
            "%20!%22%23$%&'()*+,-./:;%3C=%3E%3F@[\\]%5E_%60%7B|%7D~%7F%C3%A9");
  EXPECT_EQ(percent_encode(all, EncodeSet::Userinfo),
            "%20!%22%23$%&'()*+,-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~%7F%C3%A9");
  EXPECT_EQ(percent_encode(all, EncodeSet::Component),
            "%20!%22%23%24%25%26'()*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%7D~%7F%"
            "C3%A9");
  EXPECT_EQ(percent_encode(all, EncodeSet::FormUrlencoded),
            "%20%21%22%23%24%25%26%27%28%29*%2B%2C-.%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E_%60%7B%7C%"
            "7D%7E%7F%C3%A9");
  // Only % followed by two hex digits becomes a byte, in either case ("%7e" gives "~"); "%2g" and
  // the lone "%" stay as written.
  EXPECT_EQ(qv::web::percent_decode("%41%2g%%7e%E2%98%83"), "A%2g%~\xE2\x98\x83");
}

// RFC 3492's algorithm both ways, and the decoder's refusals.
TEST(Punycode, EncodesAndDecodesLabels) {
  // Each pair is a label and its Punycode form without the xn-- prefix; both directions are
  // checked for every pair.
  const std::pair<std::u32string, std::string> pairs[] = {
      {U"b\u00FCcher", "bcher-kva"},
      {U"\u00DF", "zca"},
      {U"\u2665", "g6h"},
      {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      {U"-\u2020", "--xhn"},
  };
  for (const auto& [label, encoded] : pairs) {
    EXPECT_EQ(qv::web::punycode_encode(label), encoded);
    EXPECT_EQ(qv::web::punycode_decode(encoded), label) << encoded;
  }
  // These inputs must all be refused: a character that is not a Punycode digit, digit runs whose
  // values overflow, and non-ASCII bytes after the delimiter.
  for (const char* bad : {"a!", "99999999999999", "zzzzzzzzzzzzzzzzzzzz", "ab-c\xC3\xA9"})
    EXPECT_FALSE(qv::web::punycode_decode(bad)) << bad;
}

// A label longer than 64 code points takes the counting path both ways; the expected form is
// what Python's "punycode" codec (RFC 3492) makes of the same label.
TEST(Punycode, EncodesAndDecodesALongLabel) {
  std::u32string label;
  // Every fifth code point is an ASCII letter (a, f, k, ...), so 60 are basic; the expected
  // encoding begins with those 60 letters and the hyphen delimiter.
  for (char32_t i = 0; i < 300; ++i)
    label += i % 5 == 0 ? U'a' + i % 26 : 0x4E00 + (i * 7919) % 3000;
  const std::string encoded =
      "afkpuzejotydinsxchmrwbglqvafkpuzejotydinsxchmrwbglqvafkpuzej-wo20huqas5aers6axrttenqvpuxno"
      "wlv49acu30bvu0wipfywx1p7ysyj5b9wi6btxh7bdya26bwya07bgzax5el8c68bkr51dwrf3dv4dlwdbxdd2ad1cw"
      "2a81cg3a32cz3az3cj4ar4aku57ak5a3u18ad6a07cw6aw8cg7aq7aiwf1bj8a1w71bc9alx32b49a70dovb31d7vb"
      "z2drvbv3dbwb13grwevrd1zap7fe0a13f18er1ehye6tbp6dqybl7d9ybg8dtzbc9dd0bm5b12a57bf5bl3ay8b75b"
      "cxer2b7xeb2b3yeu2b47bb5an1cx8bu5ag2cq9b22e94by3et5bu4ed6bq1ew6bixi7zfxvfm8dh8ap1ht8as2h7ug"
      "x0fr4bl7eb9bh8eu9bc9eerc79exrc71ccwbq8c00cvwbj9ct1cfxbc8cm2cjwf5scfxfptcy3csybiydr4cczbbzd"
      "k5cf1f3vcbxfnwc6xf6wc2yfqxcozje0g30gb7eyube8ibvbh9ievh3zgmqcw4f5ycs5fpzcn6f8zcj2fs0cf3fc1c"
      "m9c42b44dftdo3bx5d7tde7fr3c97fb4cjvd24b37dcwdm5bw8d4wdbvgo4c6vg74c2wgr5cyxgb6cusgu6ckyk9wh"
      "zyfg1b23js1b54jkri91hh1c7xg09c3ygkod";
  EXPECT_EQ(qv::web::punycode_encode(label), encoded);
  EXPECT_EQ(qv::web::punycode_decode(encoded), label);
  // One code point repeated.
  const std::u32string same(1000, U'\u00E4');
  // punycode_encode returns a result that may be empty, so it is checked before being
  // dereferenced; a thousand copies of one code point exercise long runs of identical deltas.
  const auto again = qv::web::punycode_encode(same);
  ASSERT_TRUE(again);
  EXPECT_EQ(qv::web::punycode_decode(*again), same);
}

}  // namespace
