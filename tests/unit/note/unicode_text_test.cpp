#include "note/unicode_text.hpp"

#include <gtest/gtest.h>

namespace qv::note {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(SplitAtWhiteSpace, SplitsOnExactlyTheWhiteSpaceProperty) {
  struct Case {
    std::string_view text;
    Pieces pieces;
  } cases[] = {
      {"", {}},
      {" \t\n ", {}},
      {"a b", {"a", "b"}},
      {"a\u3000b\u00A0c", {"a", "b", "c"}},  // ideographic and no-break space split
      {"a\u200Bb", {"a\u200Bb"}},            // zero-width space does not
      {"a\uFEFFb\x1C"
       "c",
       {"a\uFEFFb\x1C"
        "c"}},  // nor BOM nor information separators
      {"\u2028x\u0085y\u205F", {"x", "y"}},
      {"a\xFF b", {"a\xFF", "b"}},  // an invalid byte is an ordinary character
  };
  for (const auto& c : cases) EXPECT_EQ(split_at_white_space(c.text), c.pieces) << c.text;
}

TEST(TrimChars, StripsLeadingThenTrailingCharactersOfTheSet) {
  constexpr char32_t set[] = {U')', U'，', U'。'};
  EXPECT_EQ(trim_chars("))x)y。，", set), "x)y");
  EXPECT_EQ(trim_chars("，。)", set), "");
  EXPECT_EQ(trim_chars("(x)", set), "(x");
  EXPECT_EQ(trim_chars("x\xE3\x80", set), "x\xE3\x80");  // a cut-off sequence is kept
}

}  // namespace
}  // namespace qv::note
