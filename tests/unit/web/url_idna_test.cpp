// UTS 46 ToASCII as the URL parser runs it, beyond the web-platform-tests data: mapping before
// the label split, normalization, Punycode labels beside non-ASCII ones, the validity criteria,
// the bidi rule and the joiner rules.
#include "platform/web/url_idna.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "platform/web/url_host.hpp"
#include "platform/web/url_idna_nfc.hpp"

namespace {

using qv::web::uts46_to_ascii;
using namespace std::string_literals;

struct Case {
  std::string_view input;
  std::optional<std::string_view> output;  // nullopt: ToASCII fails
};

void expect_cases(std::span<const Case> cases) {
  for (const Case& c : cases) {
    const auto ascii = uts46_to_ascii(c.input);
    EXPECT_EQ(ascii ? std::optional<std::string_view>(*ascii) : std::nullopt, c.output)
        << "input " << c.input;
  }
}

TEST(Uts46ToAscii, MapsBeforeSplittingIntoLabels) {
  const Case cases[] = {
      {"xhslink\u3002com", "xhslink.com"},            // ideographic full stop
      {"xhslink\uFF0Ecom", "xhslink.com"},            // fullwidth full stop
      {"\uFF58\uFF48\uFF53link.com", "xhslink.com"},  // fullwidth letters
      {"a\uFF61b\u3002\uFF0Ec", "a.b..c"},            // every full stop splits, once mapped
      {"a\u2488com", std::nullopt},                   // DIGIT ONE FULL STOP is disallowed
      {"\u2665\uFE0F.net", "xn--g6h.net"},            // variation selector: ignored
      {"XN--ZCA.\u00E4", "xn--zca.xn--4ca"},          // capitals map before the prefix is seen
      {"\u00DF\u03C2.com", "xn--zca29l.com"},         // deviations stay (nontransitional)
      {"\uFF08\u5C0F\u7EA2\u4E66\uFF09", "xn--()-m32cz15cpy4b"},  // fullwidth parentheses map
      {"a\u200B.com", "a.com"},                                   // zero width space: ignored
      {"\u00E4\uFFFD", std::nullopt},                             // U+FFFD: disallowed
      {"\u00E4\u0080", std::nullopt},                             // C1 control: disallowed
  };
  expect_cases(cases);
}

TEST(Uts46ToAscii, NormalizesToNfc) {
  const Case cases[] = {
      {"e\u0301", "xn--9ca"},        // composes
      {"a\u0302\u0323", "xn--zkg"},  // reordered by combining class, then composed
      {"a\u0323\u0302", "xn--zkg"},
      {"\u1100\u1161", "xn--o39a"},   // Hangul jamo compose arithmetically
      {"\u0915\u093C", "xn--11b2f"},  // U+0958 is excluded from composition
      {"\u0301a.com", std::nullopt},  // a label may not begin with a mark
  };
  expect_cases(cases);
}

TEST(Uts46ToAscii, ChecksPunycodeLabelsOfANonAsciiDomain) {
  const Case cases[] = {
      {"xn--ls8h.\u00E4", "xn--ls8h.xn--4ca"},  // an emoji label beside a non-ASCII label
      {"\u00E4.xn--ls8h", "xn--4ca.xn--ls8h"},
      {"xn--e-xbb.\u00E4", std::nullopt},        // decodes to a label that is not in NFC
      {"xn--7ba.\u00E4", std::nullopt},          // decodes to a capital, a mapped code point
      {"xn--xn---ooa.\u00E4", std::nullopt},     // decodes to a label that begins with "xn--"
      {"xn--abc-.\u00E4", std::nullopt},         // decodes to ASCII only
      {"xn--.\u00E4", std::nullopt},             // decodes to nothing
      {"xn--99999999999.\u00E4", std::nullopt},  // overflows
      {"xn--a.\u00E4", std::nullopt},            // decodes to U+0080, disallowed
  };
  expect_cases(cases);
}

TEST(Uts46ToAscii, AppliesTheJoinerRules) {
  const Case cases[] = {
      {"\u0915\u094D\u200C\u0937", "xn--11b2ezcs70k"},  // ZWNJ after a virama
      {"\u0915\u094D\u200D\u0937", "xn--11b2ezcw70k"},  // ZWJ after a virama
      {"a\u200Cb", std::nullopt},                       // ZWNJ between letters that do not join
      {"a\u200Db", std::nullopt},
      {"\u200C", std::nullopt},
      {"\u0628\u064B\u200C\u0628",
       "xn--ngba8ho06i"},                          // joining letters around ZWNJ, a mark between
      {"\u0628\u200C\u0627\u200C", std::nullopt},  // nothing that joins after the second ZWNJ
  };
  expect_cases(cases);
}

TEST(Uts46ToAscii, AppliesTheBidiRuleToEveryLabelOfABidiDomain) {
  const Case cases[] = {
      {"\u05D0\u05D1.com", "xn--4dbc.com"},
      {"\u05D0\u05B4", "xn--cdb9c"},    // ends with R and an NSM
      {"0.\u05D0", std::nullopt},       // an LTR label must begin with L
      {"a-.\u05D0", std::nullopt},      // and end with L or EN
      {"\u05D0a", std::nullopt},        // L in an RTL label
      {"\u05D01\u0661", std::nullopt},  // EN and AN in one RTL label
      {"\u05D0\u0661", "xn--4db40a"},
      {"\u0661.com", std::nullopt},  // AN makes a bidi domain; AN may not begin
      {"0.\u00E4", "0.xn--4ca"},     // no R, AL or AN: the rule does not apply
  };
  expect_cases(cases);
}

TEST(Uts46ToAscii, KeepsEveryByteOfTheDomain) {
  // The domain is no C string: what follows U+0000 is processed, and the host parser refuses
  // the NUL as a forbidden domain code point.
  const std::string with_nul = "www.xiaohongshu.com\0\u00E4.evil.com"s;
  const auto ascii = uts46_to_ascii(with_nul);
  ASSERT_TRUE(ascii);
  EXPECT_EQ(*ascii, "www.xiaohongshu.xn--com\0-ooa.evil.com"s);
  for (std::string_view host : {"a%00\u00E4.com", "%00\u00E4", "\u00E4%00", "\u00E4.com%00"})
    EXPECT_FALSE(qv::web::parse_host(host, false)) << host;
}

TEST(Nfc, MatchesTheNormalizationTestSamples) {
  struct NfcCase {
    std::u32string_view source, nfc;
  };
  // From the Unicode Character Database's NormalizationTest.txt (Unicode 16.0.0), part 1 and 2.
  const NfcCase cases[] = {
      {U"\u1E0A", U"\u1E0A"},
      {U"D\u0307", U"\u1E0A"},
      {U"\u1E0C\u0307", U"\u1E0C\u0307"},
      {U"D\u0307\u0323", U"\u1E0C\u0307"},
      {U"\u00C5", U"\u00C5"},
      {U"\u212B", U"\u00C5"},  // singleton
      {U"\u1100\uAC00\u11A8", U"\u1100\uAC01"},
      {U"\u0958", U"\u0915\u093C"},  // composition exclusion
      {U"a\u0305\u0300\u0315\u05AEb", U"a\u05AE\u0305\u0300\u0315b"},
      {U"\u0344", U"\u0308\u0301"},  // non-starter decomposition
  };
  for (const auto& c : cases) {
    EXPECT_EQ(qv::web::idna::to_nfc(c.source), c.nfc);
    EXPECT_TRUE(qv::web::idna::is_nfc(c.nfc));
  }
}

}  // namespace
