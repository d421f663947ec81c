#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 as the Unicode Standard defines it (Table 3-7, well-formed byte sequences): no overlong
// forms, no surrogates, nothing above U+10FFFF.
namespace qv::web {

// Appends the UTF-8 form of `c`, which the caller keeps a Unicode scalar value.
void append_utf8(std::string& out, char32_t c);

// One code point read from UTF-8 text.
struct Utf8Char {
  char32_t code;       // U+FFFD when !valid
  std::size_t length;  // the sequence, or the maximal subpart of an ill-formed one (at least 1)
  bool valid;
};

// Reads the sequence that starts at `text[i]`; `i` must be inside `text`.
[[nodiscard]] Utf8Char decode_utf8_at(std::string_view text, std::size_t i) noexcept;

[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// Decodes with replacement and encodes again: every maximal subpart of an ill-formed sequence
// becomes one U+FFFD (the Unicode Standard's "U+FFFD Substitution of Maximal Subparts", which is
// also what the Encoding Standard's UTF-8 decoder does). Well-formed text comes back unchanged.
[[nodiscard]] std::string replace_invalid_utf8(std::string_view text);

}  // namespace qv::web
