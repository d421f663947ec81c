#include "platform/web/utf8.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace qv::web {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What a byte says as the first of a sequence: the sequence's length (0 when it can start none)
// and the range its second byte must fall in. Third and fourth bytes are always 80..BF.
struct Lead {
  std::uint8_t length;
  std::uint8_t second_lo;
  std::uint8_t second_hi;
};

constexpr Lead classify(std::uint8_t b) {
  if (b < 0x80) return {1, 0, 0};
  if (b < 0xC2) return {0, 0, 0};  // continuation bytes, and C0 C1 which only start overlong forms
  if (b < 0xE0) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};  // below A0 would be overlong
  if (b == 0xED) return {3, 0x80, 0x9F};  // above 9F would be a surrogate
  if (b < 0xF0) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};  // below 90 would be overlong
  if (b < 0xF4) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};  // above 8F would pass U+10FFFF
  return {0, 0, 0};
}

constexpr std::array<Lead, 256> kLeads = [] {
  std::array<Lead, 256> t{};
  for (std::size_t b = 0; b < t.size(); ++b) t[b] = classify(static_cast<std::uint8_t>(b));
  return t;
}();

// The first byte at or after `i` that is not ASCII, or `n`. Most text is mostly ASCII, so it is
// passed over eight bytes a step.
std::size_t skip_ascii(const std::uint8_t* p, std::size_t n, std::size_t i) noexcept {
  while (n - i >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Set in what sequence_at returns when the bytes there are not a well-formed sequence. A flag
// in the length rather than a second field: measured, it keeps the loops below noticeably faster.
constexpr std::size_t kIllFormed = 8;

// For the non-ASCII byte `p[i]`: the length of the well-formed sequence it starts, or else the
// length of the maximal subpart there (at least the one byte) with kIllFormed set. Inlined into
// the loops that call it: as a call it costs a third of their speed on text that is not ASCII.
inline std::size_t sequence_at(const std::uint8_t* p, std::size_t n, std::size_t i) noexcept {
  const Lead lead = kLeads[p[i]];
  const std::size_t length = lead.length;
  if (length != 0 && n - i >= length) {
    // The usual case, the whole sequence inside the text: no bounds to check byte by byte.
    if (p[i + 1] < lead.second_lo || p[i + 1] > lead.second_hi) return kIllFormed | 1;
    for (std::size_t k = 2; k < length; ++k)
      if ((p[i + k] & 0xC0) != 0x80) return kIllFormed | k;
    return length;
  }
  if (length == 0 || i + 1 == n || p[i + 1] < lead.second_lo || p[i + 1] > lead.second_hi)
    return kIllFormed | 1;
  // Cut short by the end of the text.
  std::size_t k = 2;
  while (i + k < n && (p[i + k] & 0xC0) == 0x80) ++k;
  return kIllFormed | k;
}

// The first byte at or after `i` where an ill-formed sequence starts, or `n`.
inline std::size_t find_ill_formed(const std::uint8_t* p, std::size_t n, std::size_t i) noexcept {
  while (i < n) {
    if (p[i] < 0x80) {
      i = skip_ascii(p, n, i + 1);
      continue;
    }
    const std::size_t length = sequence_at(p, n, i);
    if (length & kIllFormed) return i;
    i += length;
  }
  return n;
}

const std::uint8_t* bytes_of(std::string_view text) noexcept {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

Utf8Char decode_utf8_at(std::string_view text, std::size_t i) noexcept {
  const std::uint8_t* p = bytes_of(text);
  if (p[i] < 0x80) return {p[i], 1, true};
  const std::size_t length = sequence_at(p, text.size(), i);
  if (length & kIllFormed) return {0xFFFD, length & ~kIllFormed, false};
  // The lead keeps 5, 4 or 3 payload bits for a 2, 3 or 4 byte sequence.
  char32_t code = p[i] & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (p[i + k] & 0x3Fu);
  return {code, length, true};
}

bool is_valid_utf8(std::string_view text) noexcept {
  return find_ill_formed(bytes_of(text), text.size(), 0) == text.size();
}

std::string replace_invalid_utf8(std::string_view text) {
  const std::uint8_t* p = bytes_of(text);
  const std::size_t n = text.size();
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0;;) {
    const std::size_t bad = find_ill_formed(p, n, i);
    out.append(text.substr(i, bad - i));
    if (bad == n) return out;
    out.append(kReplacement);
    i = bad + (sequence_at(p, n, bad) & ~kIllFormed);
  }
}

}  // namespace qv::web
