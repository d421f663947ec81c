/*
 * Tests parse_semver, to_string and compare_precedence on versions made of three core numbers,
 * optional dot-separated pre-release identifiers after a hyphen, and build identifiers after a
 * plus. Each accepted input must split into the expected fields and print back as exactly the
 * input text. Each rejected input must yield one specific SemVerError. The precedence test walks
 * an ascending list pair by pair and checks both directions of the comparison. It then shows that
 * two versions differing only in build metadata compare equal in precedence but are not equal.
 */
#include "platform/web/semver.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::web {
namespace {

TEST(SemVer, ParsesTheFullGrammar) {
  // Expected fields of one accepted version; pre and build list the identifiers in order, with the
  // separating dots removed.
  struct Case {
    std::string_view text;
    std::uint64_t major, minor, patch;
    std::vector<std::string> pre, build;
  };
  // The last row is the largest 64-bit unsigned value, so the core numbers must be read up to that
  // limit without overflowing; the rejection table holds the value one above it.
  const Case cases[] = {
      {"0.1.6", 0, 1, 6, {}, {}},
      {"10.20.30", 10, 20, 30, {}, {}},
      {"1.1.2-prerelease+meta", 1, 1, 2, {"prerelease"}, {"meta"}},
      {"1.1.2+meta-valid", 1, 1, 2, {}, {"meta-valid"}},
      {"1.0.0-alpha.beta.1", 1, 0, 0, {"alpha", "beta", "1"}, {}},
      {"1.0.0-alpha0.valid", 1, 0, 0, {"alpha0", "valid"}, {}},
      {"1.0.0-0A.is.legal", 1, 0, 0, {"0A", "is", "legal"}, {}},
      {"1.0.0-alpha-a.b-c-somethinglong+build.1-aef.1-its-okay",
       1,
       0,
       0,
       {"alpha-a", "b-c-somethinglong"},
       {"build", "1-aef", "1-its-okay"}},
      {"1.2.3----RC-SNAPSHOT.12.9.1--.12+788",
       1,
       2,
       3,
       {"---RC-SNAPSHOT", "12", "9", "1--", "12"},
       {"788"}},
      {"1.0.0+0.build.1-rc.10000aaa-kk-0.1",
       1,
       0,
       0,
       {},
       {"0", "build", "1-rc", "10000aaa-kk-0", "1"}},
      // Leading zeroes are allowed in build metadata, and its hyphens do not start a pre-release.
      {"1.2.3+0123-x", 1, 2, 3, {}, {"0123-x"}},
      {"18446744073709551615.0.0", 18446744073709551615u, 0, 0, {}, {}},
  };
  for (const auto& c : cases) {
    const auto v = parse_semver(c.text);
    ASSERT_TRUE(v.has_value()) << c.text;
    EXPECT_EQ(v->major, c.major) << c.text;
    EXPECT_EQ(v->minor, c.minor) << c.text;
    EXPECT_EQ(v->patch, c.patch) << c.text;
    EXPECT_EQ(v->pre_release, c.pre) << c.text;
    EXPECT_EQ(v->build, c.build) << c.text;
    // Round trip: printing the parsed value must reproduce the input byte for byte, so no
    // identifier may be normalised or dropped.
    EXPECT_EQ(to_string(*v), c.text);
  }
}

TEST(SemVer, RejectsWhatTheGrammarDoesNotAllow) {
  // Each input is paired with the one error it must produce. For example, "1.2.3-0123" is
  // LeadingZero rather than BadPreRelease because an all-digit pre-release identifier may not
  // start with zero, while "0A" in the accepted table is alphanumeric and allowed.
  const std::pair<std::string_view, SemVerError> cases[] = {
      {"", SemVerError::Empty},
      {"1", SemVerError::BadCore},
      {"1.2", SemVerError::BadCore},
      {"1.2.3.4", SemVerError::BadCore},
      {"1..3", SemVerError::BadCore},
      {"v1.2.3", SemVerError::BadCore},
      {" 1.2.3", SemVerError::BadCore},
      {"1.2.3 ", SemVerError::BadCore},
      {"1.2-SNAPSHOT", SemVerError::BadCore},
      {"-1.0.3-gamma+b7718", SemVerError::BadCore},
      {"+justmeta", SemVerError::BadCore},
      {"01.1.1", SemVerError::LeadingZero},
      {"1.01.1", SemVerError::LeadingZero},
      {"1.1.01", SemVerError::LeadingZero},
      {"1.2.3-0123", SemVerError::LeadingZero},
      {"1.2.3-0123.0123", SemVerError::LeadingZero},
      {"18446744073709551616.0.0", SemVerError::NumberTooLarge},
      {"1.2.3-", SemVerError::BadPreRelease},
      {"1.0.0-alpha..1", SemVerError::BadPreRelease},
      {"1.0.0-alpha_beta", SemVerError::BadPreRelease},
      {"1.0.0-alpha.", SemVerError::BadPreRelease},
      {"1.2.3+", SemVerError::BadBuildMetadata},
      {"1.1.2+.123", SemVerError::BadBuildMetadata},
      {"9.8.7+meta+meta", SemVerError::BadBuildMetadata},
      {"9.8.7-whatever+meta+meta", SemVerError::BadBuildMetadata},
      {"1.2.3-\xC3\xA9", SemVerError::BadPreRelease},
  };
  // ASSERT_FALSE ends the test at the first input that parses, so v.error() is never read from a
  // result that holds a value.
  for (const auto& [text, error] : cases) {
    const auto v = parse_semver(text);
    ASSERT_FALSE(v.has_value()) << text;
    EXPECT_EQ(v.error(), error) << text;
  }
}

TEST(SemVer, PrecedenceFollowsTheOrderingRules) {
  // Each version is lower than the next.
  const std::string_view ascending[] = {"0.1.6-alpha",
                                        "0.1.6",
                                        "0.1.7",
                                        "0.2.0",
                                        "1.0.0-0",
                                        "1.0.0-2",
                                        "1.0.0-10",
                                        "1.0.0-99999999999999999999999",
                                        "1.0.0-100000000000000000000000",
                                        "1.0.0-alpha",
                                        "1.0.0-alpha.1",
                                        "1.0.0-alpha.beta",
                                        "1.0.0-beta",
                                        "1.0.0-beta.2",
                                        "1.0.0-beta.11",
                                        "1.0.0-rc.1",
                                        "1.0.0",
                                        "1.9.0",
                                        "1.10.0",
                                        "2.0.0",
                                        "2.1.0",
                                        "2.1.1",
                                        "10.0.0"};
  // Only neighbours are compared, and the whole list is ordered by transitivity. The list shows
  // that numeric identifiers compare by value ("2" before "10"), even ones too long for a 64-bit
  // integer. It also shows that numeric identifiers come before alphanumeric ones, that more
  // identifiers win a tie, and that a pre-release is below its release.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const auto a = parse_semver(ascending[i]);
    const auto b = parse_semver(ascending[i + 1]);
    // ASSERT so that a parse failure stops the loop before an empty result is dereferenced.
    ASSERT_TRUE(a && b) << ascending[i] << " / " << ascending[i + 1];
    EXPECT_EQ(compare_precedence(*a, *b), std::strong_ordering::less)
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_EQ(compare_precedence(*b, *a), std::strong_ordering::greater)
        << ascending[i + 1] << " > " << ascending[i];
  }
  // Build metadata takes no part in precedence, but does in equality.
  const auto x = parse_semver("1.0.0-rc.1+build.1");
  const auto y = parse_semver("1.0.0-rc.1+exp.sha.5114f85");
  ASSERT_TRUE(x && y);
  EXPECT_EQ(compare_precedence(*x, *y), std::strong_ordering::equal);
  EXPECT_NE(*x, *y);
}

}  // namespace
}  // namespace qv::web
