#pragma once
#include <span>
#include <string_view>
#include <vector>

namespace qv::note {

// The Unicode White_Space property, exactly: U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000. Not U+200B, not U+FEFF.
[[nodiscard]] constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Splits UTF-8 text at whitespace into the maximal runs of other characters (never empty).
// A byte that starts no valid UTF-8 sequence counts as an ordinary character.
[[nodiscard]] std::vector<std::string_view> split_at_white_space(std::string_view text);

// Strips characters of `chars` from the start while the first character is one of them, then
// from the end while the last one is.
[[nodiscard]] std::string_view trim_chars(std::string_view text, std::span<const char32_t> chars);

}  // namespace qv::note
