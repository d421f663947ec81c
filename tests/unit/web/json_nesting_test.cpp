/*
 * Checks that json_nests_deeper_than reports whether brackets outside JSON strings nest past a
 * depth limit. It is run against a table of small inputs, against kMaxJsonNesting on both sides of
 * the bound, and against a hundred-thousand-level input. The cases require that string contents
 * and escapes are skipped and that sibling containers do not add up. Malformed, unbalanced or
 * unterminated text must still get an answer.
 */
#include "platform/web/json_nesting.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using qv::web::json_nests_deeper_than;
using qv::web::kMaxJsonNesting;

// One row: the text, the depth limit passed in, and whether the text is expected to go past that
// limit; name only labels a failure.
struct Case {
  const char* name;
  std::string_view text;
  std::size_t max_depth;
  bool deeper;
};

TEST(JsonNesting, CountsOnlyBracketsOutsideStrings) {
  const Case cases[] = {
      {"scalar", "42", 0, false},
      {"empty text", "", 0, false},
      {"empty array at bound", "[]", 1, false},
      {"empty array over zero", "[]", 0, true},
      {"siblings do not add up", "[[],[],{}]", 2, false},
      {"mixed at bound", R"({"a":[{"b":[1]}]})", 4, false},
      {"mixed one over", R"({"a":[{"b":[[1]]}]})", 4, true},
      {"brackets in a string", R"(["[[[[{{{{"])", 1, false},
      {"brackets in a key", R"({"[[[[":1})", 1, false},
      {"escaped quote keeps the string open", R"(["\"[[[["])", 1, false},
      {"escaped backslash closes the string", R"(["\\",[[]]])", 2, true},
      {"escaped backslash then quote", R"(["\\\"[[",1])", 1, false},
      {"empty string", R"(["",[[]]])", 2, true},
      {"escaped quote first in a string", R"(["\"",[[]]])", 2, true},
      {"odd backslash run before a quote", R"(["\\\"[",1])", 1, false},
      {"unicode escape", R"(["\u005b[",[1]])", 2, false},
      {"stray closers do not go negative", "]]]]}[[", 1, true},
      {"unterminated string ends the scan", R"([" [[[[)", 1, false},
      {"not json at all", "[[ garbage {", 2, true},
  };
  // Example: "[[],[],{}]" peaks at depth 2, because each inner container closes before the next
  // one opens, so a limit of 2 is not exceeded.
  for (const auto& c : cases)
    EXPECT_EQ(json_nests_deeper_than(c.text, c.max_depth), c.deeper) << c.name;
}

TEST(JsonNesting, BoundIsInclusive) {
  // Builds depth openers followed by as many closers, so the deepest nesting is exactly depth;
  // nested(2) is "[[]]".
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_FALSE(json_nests_deeper_than(nested(kMaxJsonNesting), kMaxJsonNesting));
  EXPECT_TRUE(json_nests_deeper_than(nested(kMaxJsonNesting + 1), kMaxJsonNesting));
}

// The input that motivated the check: deep enough to end the process if anything recursed.
TEST(JsonNesting, HundredThousandDeep) {
  std::string deep;
  // Each repetition opens an object and an array and nothing closes, so the text reaches depth
  // 200000 and the scan must still return rather than recurse.
  for (int i = 0; i < 100'000; ++i) deep += R"({"a":[)";
  EXPECT_TRUE(json_nests_deeper_than(deep, kMaxJsonNesting));
  // The same depth inside one string is flat.
  EXPECT_FALSE(json_nests_deeper_than("\"" + std::string(100'000, '[') + "\"", 0));
}

}  // namespace
