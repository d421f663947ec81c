#include "note/note_fetch_decode.hpp"

#include <gtest/gtest.h>

namespace {

using qv::note::decode_utf8_lossy;

struct Case {
  const char* name;
  std::string_view in;
  std::string_view out;
};

#define R "\xEF\xBF\xBD"

// The examples of the Unicode Standard's "U+FFFD Substitution of Maximal Subparts" plus the
// boundaries of Table 3-7.
TEST(DecodeUtf8Lossy, ReplacesEachMaximalSubpart) {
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
  };
  for (const Case& c : cases) EXPECT_EQ(decode_utf8_lossy(c.in), c.out) << c.name;
}

}  // namespace
