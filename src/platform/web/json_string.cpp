#include "platform/web/json_string.hpp"

#include "platform/web/utf8.hpp"

namespace qv::web {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The short escapes JSON defines; other control characters take the \u00XX form.
char short_escape(unsigned char c) noexcept {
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

constexpr bool is_plain(unsigned char c) noexcept {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
}

// Walks `text` once, handing `emit` each piece of the JSON form in order; the writer and the
// size count share it so that they cannot disagree.
template <typename Emit>
void for_each_json_piece(std::string_view text, Emit&& emit) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const Utf8Char ch = decode_utf8_at(text, i);
      emit(ch.valid ? text.substr(i, ch.length) : kReplacement);
      i += ch.length;
      continue;
    }
    if (const char e = short_escape(c); e != 0) {
      const char escape[] = {'\\', e};
      emit(std::string_view(escape, 2));
    } else if (c < 0x20) {
      const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      emit(std::string_view(escape, 6));
    } else {  // a run of plain ASCII goes out in one piece
      std::size_t end = i + 1;
      while (end < text.size() && is_plain(static_cast<unsigned char>(text[end]))) ++end;
      emit(text.substr(i, end - i));
      i = end;
      continue;
    }
    ++i;
  }
}

}  // namespace

std::size_t json_string_size(std::string_view text) noexcept {
  std::size_t size = 2;
  for_each_json_piece(text, [&](std::string_view piece) { size += piece.size(); });
  return size;
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for_each_json_piece(text, [&](std::string_view piece) { out += piece; });
  out += '"';
}

}  // namespace qv::web
