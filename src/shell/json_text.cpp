/*
 * Writes text as a JSON string literal and predicts its exact length, both from the same per-byte
 * choice that short_escape makes.
 */
#include "shell/json_text.hpp"

namespace qv::shell {
namespace {

// The short escapes JSON defines; other control characters take the \u00XX form.
char short_escape(unsigned char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return 0;
  }
}

}  // namespace

std::size_t json_string_size(std::string_view text) noexcept {
  std::size_t size = 2;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (short_escape(c) != 0)
      size += 2;
    else if (c < 0x20)
      size += 6;
    else
      size += 1;
  }
  return size;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (char e = short_escape(c); e != 0) {
      out += '\\';
      out += e;
    } else if (c < 0x20) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 0xf];
    } else {
      out += ch;
    }
  }
  out += '"';
}

}  // namespace qv::shell
