#include "note/unicode_text.hpp"

#include <algorithm>

namespace qv::note {
namespace {

struct Decoded {
  char32_t code;  // U+FFFD for a byte that starts no valid sequence
  std::size_t length;
};

// Decodes one UTF-8 sequence at `i`; an invalid or truncated sequence is one byte long.
Decoded decode_at(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t len = 0;
  char32_t code = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, code = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, code = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return {0xFFFD, 1};
  }
  if (i + len > s.size()) return {0xFFFD, 1};
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {0xFFFD, 1};
    code = (code << 6) | (b & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {0xFFFD, 1};
  return {code, len};
}

// Length of the last character of a non-empty text, matching decode_at from the front.
Decoded decode_last(std::string_view s) {
  const std::size_t start = s.size() >= 4 ? s.size() - 4 : 0;
  for (std::size_t i = start; i < s.size(); ++i) {
    const auto d = decode_at(s, i);
    if (i + d.length == s.size() && d.length > 1) return d;
  }
  return decode_at(s, s.size() - 1);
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
    const auto d = decode_at(text, i);
    if (is_white_space(d.code)) {
      if (i > piece_start) pieces.push_back(text.substr(piece_start, i - piece_start));
      piece_start = i + d.length;
    }
    i += d.length;
  }
  if (text.size() > piece_start) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::string_view trim_chars(std::string_view text, std::span<const char32_t> chars) {
  while (!text.empty()) {
    const auto d = decode_at(text, 0);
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
