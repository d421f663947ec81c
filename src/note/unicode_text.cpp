/*
 * Splits and trims UTF-8 text by code point and returns views into the input, not copies. Both
 * rely on decode_utf8_at for each character's code and byte length.
 */
#include "note/unicode_text.hpp"

#include <algorithm>

#include "platform/web/utf8.hpp"

namespace qv::note {
namespace {

using web::decode_utf8_at;
using web::Utf8Char;

// The last character of a non-empty text, as reading from the front would find it.
Utf8Char decode_last(std::string_view s) {
  // A character is at most four bytes long. Only the last four start positions are tried, front
  // first, for a valid multi-byte sequence that ends exactly at the end.
  const std::size_t start = s.size() >= 4 ? s.size() - 4 : 0;
  for (std::size_t i = start; i < s.size(); ++i) {
    const auto d = decode_utf8_at(s, i);
    if (d.valid && d.length > 1 && i + d.length == s.size()) return d;
  }
  // Otherwise the last byte stands alone, as for ASCII or a stray byte.
  return decode_utf8_at(s, s.size() - 1);
}

bool contains(std::span<const char32_t> chars, char32_t c) {
  return std::find(chars.begin(), chars.end(), c) != chars.end();
}

}  // namespace

std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t piece_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto d = decode_utf8_at(text, i);
    if (is_white_space(d.code)) {
      if (i > piece_start) pieces.push_back(text.substr(piece_start, i - piece_start));
      // The next piece starts after the whole whitespace character, e.g. three bytes for U+3000.
      piece_start = i + d.length;
    }
    i += d.length;
  }
  if (text.size() > piece_start) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::string_view trim_chars(std::string_view text, std::span<const char32_t> chars) {
  while (!text.empty()) {
    const auto d = decode_utf8_at(text, 0);
    // A U+FFFD is never stripped, even when `chars` lists it.
    if (!contains(chars, d.code) || d.code == 0xFFFD) break;
    text.remove_prefix(d.length);
  }
  while (!text.empty()) {
    const auto d = decode_last(text);
    if (!contains(chars, d.code) || d.code == 0xFFFD) break;
    text.remove_suffix(d.length);
  }
  return text;
}

}  // namespace qv::note
