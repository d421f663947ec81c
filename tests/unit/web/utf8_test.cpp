/*
 * Tests the UTF-8 helpers against the Unicode rule that each maximal invalid subpart becomes one
 * U+FFFD. The replacement cases also check that is_valid_utf8 holds exactly when replacement
 * leaves the input unchanged. The decoder is tested on single code points and single subparts, and
 * the encoder is checked by reading each of its outputs back through the decoder.
 */
#include "platform/web/utf8.hpp"

#include <gtest/gtest.h>

namespace {

using qv::web::append_utf8;
using qv::web::decode_utf8_at;
using qv::web::is_valid_utf8;
using qv::web::replace_invalid_utf8;

struct Case {
  const char* name;
  std::string_view in;
  std::string_view out;
};

// U+FFFD in UTF-8; adjacent literals concatenate, so "a" R "z" is one string.
#define R "\xEF\xBF\xBD"

// The examples of the Unicode Standard's "U+FFFD Substitution of Maximal Subparts" plus the
// boundaries of Table 3-7. Input that comes back unchanged is exactly the well-formed input.
TEST(ReplaceInvalidUtf8, ReplacesEachMaximalSubpart) {
  // Worked case "GBK bytes": D0 A1 is a valid two-byte sequence; BA is a lone continuation; EC
  // expects a continuation but gets CA; CA expects one but gets E9; E9 is cut off at the end,
  // giving four replacements.
  const Case cases[] = {
      {"ascii", "plain text", "plain text"},
      {"empty", "", ""},
      {"well formed", "\xE5\xB0\x8F\xE7\xBA\xA2\xF0\x9F\x98\x80",
       "\xE5\xB0\x8F\xE7\xBA\xA2\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80z", "a" R "z"},
      {"C0 C1 never lead", "\xC0\xAF\xC1\xBF", R R R R},
      {"F5..FF never lead", "\xF5\x80\xFF", R R R},
      {"truncated 3 byte at end", "a\xE5\xB0", "a" R},
      {"truncated 4 byte then ascii", "\xF0\x9F\x98z", R "z"},
      {"surrogate ED A0 80", "\xED\xA0\x80", R R R},
      {"overlong E0 80 80", "\xE0\x80\x80", R R R},
      {"F4 above U+10FFFF", "\xF4\x90\x80\x80", R R R R},
      {"F0 below U+10000", "\xF0\x8F\xBF\xBF", R R R R},
      {"table 3-8 example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" R R R "b" R "c" R R "d"},
      {"highest scalar", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"GBK bytes", "\xD0\xA1\xBA\xEC\xCA\xE9", "\xD0\xA1" R R R R},
      {"invalid after a long ASCII run", "0123456789abcdefghij\xFFklmnopqrstuvwxyz0123456789",
       "0123456789abcdefghij" R "klmnopqrstuvwxyz0123456789"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(replace_invalid_utf8(c.in), c.out) << c.name;
    // Validity is defined through replacement: any change to the text means it was invalid.
    EXPECT_EQ(is_valid_utf8(c.in), c.in == c.out) << c.name;
  }
}

TEST(DecodeUtf8At, ReadsOneCodePointOrOneMaximalSubpart) {
  struct At {
    std::string_view text;
    std::size_t at;
    char32_t code;
    std::size_t length;
    bool valid;
  };
  // ED accepts only 80..9F next, so ED A0 80 stops after one byte, while E5 B0 z is a two-byte
  // subpart cut short.
  const At cases[] = {
      {"a", 0, U'a', 1, true},
      {"x\xC2\x80", 1, 0x80, 2, true},
      {"\xE5\xB0\x8F", 0, 0x5C0F, 3, true},
      {"\xF0\x9F\x98\x80", 0, 0x1F600, 4, true},
      {"\xF4\x8F\xBF\xBF", 0, 0x10FFFF, 4, true},
      {"\xEF\xBF\xBD", 0, 0xFFFD, 3, true},
      {"\x80", 0, 0xFFFD, 1, false},
      {"\xE5\xB0z", 0, 0xFFFD, 2, false},
      {"\xF0\x9F\x98", 0, 0xFFFD, 3, false},
      {"\xED\xA0\x80", 0, 0xFFFD, 1, false},
  };
  for (const At& c : cases) {
    const auto got = decode_utf8_at(c.text, c.at);
    EXPECT_EQ(got.code, c.code) << c.text;
    EXPECT_EQ(got.length, c.length) << c.text;
    EXPECT_EQ(got.valid, c.valid) << c.text;
  }
}

// Each length class at both of its ends, read back by the decoder.
TEST(AppendUtf8, EncodesEveryLengthAndReadsBack) {
  // Pairs mark the last value of one encoded length and the first of the next, plus the extremes 0
  // and 0x10FFFF.
  for (char32_t c : {0x00u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string out;
    append_utf8(out, c);
    const auto back = decode_utf8_at(out, 0);
    EXPECT_TRUE(back.valid) << static_cast<unsigned>(c);
    EXPECT_EQ(back.code, c);
    // The length must cover the whole output, proving the encoder wrote exactly one sequence.
    EXPECT_EQ(back.length, out.size());
  }
}

}  // namespace
