#include "platform/web/json_string.hpp"

#include <gtest/gtest.h>

#include "platform/web/utf8.hpp"

namespace {

#define R "\xEF\xBF\xBD"

// Every writer of page answers goes through this one function: the output must be JSON text
// (UTF-8) whatever bytes come in, and the size count must match what is written, since callers
// reserve exactly that much.
TEST(JsonString, EscapesControlsAndReplacesBytesThatAreNotUtf8) {
  struct Case {
    const char* name;
    std::string_view in;
    std::string_view out;
  };
  const Case cases[] = {
      {"empty", "", R"("")"},
      {"plain", "plain text", R"("plain text")"},
      {"quote and reverse solidus", "a\"b\\c", R"("a\"b\\c")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other controls", std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"delete is not a control of JSON", "\x7f", "\"\x7f\""},
      {"well formed", "\xE5\xB0\x8F\xF0\x9F\x98\x80", "\"\xE5\xB0\x8F\xF0\x9F\x98\x80\""},
      {"lone continuation", "a\x80z", "\"a" R "z\""},
      {"Latin-1 name", "caf\xe9.png", "\"caf" R ".png\""},
      {"surrogate", "\xED\xA0\x80", "\"" R R R "\""},
      {"truncated at the end", "x\xE5\xB0", "\"x" R "\""},
      {"truncated four-byte form", "\xF0\x9F\x98 ok", "\"" R " ok\""},
      {"overlong", "\xC0\xAF", "\"" R R "\""},
  };
  for (const auto& c : cases) {
    std::string out = "prefix";
    qv::web::append_json_string(out, c.in);
    EXPECT_EQ(out.substr(6), c.out) << c.name;
    EXPECT_EQ(qv::web::json_string_size(c.in), c.out.size()) << c.name;
    // One policy for text that is not UTF-8 throughout: the same as the lossy decoder's.
    std::string replaced;
    qv::web::append_json_string(replaced, qv::web::replace_invalid_utf8(c.in));
    EXPECT_EQ(replaced, c.out) << c.name;
  }
}

}  // namespace
