/*
 * Table tests for GlobPattern's compile and matches, and for the byte order of acl::ByteLess.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/acl/byte_order.hpp"
#include "platform/web/glob.hpp"

namespace qv::web {
namespace {

TEST(Glob, MatchesWholeLabelsCaseSensitively) {
  struct Row {
    std::string pattern, label;
    bool match;
  };
  // Rows pin the rules: a match covers the whole label, "*" crosses "/" and "." and matches an
  // empty label, a leading dot is not special, and "*a*a*a*a" fails on "banana", which has three
  // a's where the pattern needs four.
  const std::vector<Row> rows = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "any/thing.with.dots", true},
      {"ma*", "main", true},
      {"*in", "main", true},
      {"m*n", "main", true},
      {"m*n", "mai", false},
      {"*a*a*", "banana", true},
      {"*a*a*a*a", "banana", false},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"win-[0-9]", "win-7", true},
      {"win-[0-9]", "win-x", false},
      {"win-[!0-9]", "win-x", true},
      {"win-[]x]", "win-]", true},
      {"\\*", "*", true},
      {"\\*", "a", false},
      {".hidden", ".hidden", true},
      {"*", ".hidden", true},
      {"a/*", "a/b/c", true},
  };
  for (const Row& row : rows) {
    auto glob = GlobPattern::compile(row.pattern);
    ASSERT_TRUE(glob.has_value()) << row.pattern;
    EXPECT_EQ(glob->matches(row.label), row.match) << row.pattern << " ~ " << row.label;
  }
}

TEST(Glob, MalformedPatternsAreErrors) {
  // An unclosed bracket, a trailing backslash and a reversed range must each fail to compile.
  for (std::string pattern : {"win-[0-9", "trailing\\", "[z-a]"})
    EXPECT_FALSE(GlobPattern::compile(pattern).has_value()) << pattern;
}

TEST(ByteOrder, ComparesBytesAsUnsigned) {
  const acl::ByteLess less;
  EXPECT_TRUE(less("__app-acl__", "core"));
  EXPECT_TRUE(less("core", "core:app"));
  EXPECT_TRUE(less("allow-z", "deny-a"));
  // The first byte is 0xC3, which sorts above 'z' (0x7A) only when bytes compare as unsigned.
  EXPECT_TRUE(less("z", "\xC3\xA9"));  // a byte above 0x7F sorts after ASCII
  EXPECT_FALSE(less("\xC3\xA9", "z"));
  EXPECT_FALSE(less("same", "same"));
  EXPECT_TRUE(less("", "a"));
}

}  // namespace
}  // namespace qv::web
