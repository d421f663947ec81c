#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The tokenizer's inner loops: find the next byte that ends a run of plain text, sixteen bytes a
// step where the processor allows, so that long text, attribute values, comments and scripts cost
// little more than reading them.
namespace qv::web::html {

// The first index in [i, n) whose byte is one of a, b, c; n if there is none.
inline std::size_t find_any_of3(const char* p, std::size_t i, std::size_t n, char a, char b,
                                char c) noexcept {
#if defined(__SSE2__)
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  const __m128i vc = _mm_set1_epi8(c);
  while (n - i >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb)),
                                     _mm_cmpeq_epi8(v, vc));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
    i += 16;
  }
#endif
  for (; i < n; ++i)
    if (p[i] == a || p[i] == b || p[i] == c) return i;
  return n;
}

// Data and RCDATA: "<", "&", U+0000.
inline std::size_t find_data_stop(const char* p, std::size_t i, std::size_t n) noexcept {
  return find_any_of3(p, i, n, '<', '&', '\0');
}
// RAWTEXT and script data: "<", U+0000.
inline std::size_t find_raw_stop(const char* p, std::size_t i, std::size_t n) noexcept {
  return find_any_of3(p, i, n, '<', '\0', '\0');
}
// PLAINTEXT: U+0000 only.
inline std::size_t find_nul(const char* p, std::size_t i, std::size_t n) noexcept {
  const void* hit = std::memchr(p + i, 0, n - i);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - p) : n;
}
// Escaped and double-escaped script data: "-", "<", U+0000.
inline std::size_t find_escaped_stop(const char* p, std::size_t i, std::size_t n) noexcept {
  return find_any_of3(p, i, n, '-', '<', '\0');
}
// Comments: "-", "<", U+0000.
inline std::size_t find_comment_stop(const char* p, std::size_t i, std::size_t n) noexcept {
  return find_any_of3(p, i, n, '-', '<', '\0');
}
// Bogus comments: ">", U+0000.
inline std::size_t find_bogus_comment_stop(const char* p, std::size_t i, std::size_t n) noexcept {
  return find_any_of3(p, i, n, '>', '\0', '\0');
}
// Quoted attribute values: the quote, "&", U+0000.
inline std::size_t find_quoted_value_stop(const char* p, std::size_t i, std::size_t n,
                                          char quote) noexcept {
  return find_any_of3(p, i, n, quote, '&', '\0');
}

namespace scan_detail {
enum : std::uint8_t { kTagName = 1, kAttributeName = 2, kUnquotedValue = 4 };
constexpr std::array<std::uint8_t, 256> kStops = [] {
  std::array<std::uint8_t, 256> t{};
  for (unsigned char c : {'\t', '\n', '\f', ' ', '>'})
    t[c] = kTagName | kAttributeName | kUnquotedValue;
  t['/'] |= kTagName | kAttributeName;
  t['='] |= kAttributeName;
  t['&'] |= kUnquotedValue;
  t[0] |= kUnquotedValue;
  return t;
}();
}  // namespace scan_detail

// Tag names end at white space, "/" and ">".
constexpr bool is_tag_name_stop(unsigned char c) noexcept {
  return scan_detail::kStops[c] & scan_detail::kTagName;
}
// Attribute names end at white space, "/", ">" and "=".
constexpr bool is_attribute_name_stop(unsigned char c) noexcept {
  return scan_detail::kStops[c] & scan_detail::kAttributeName;
}
// Unquoted attribute values end at white space, ">", "&" and U+0000 (which is replaced).
constexpr bool is_unquoted_value_stop(unsigned char c) noexcept {
  return scan_detail::kStops[c] & scan_detail::kUnquotedValue;
}

}  // namespace qv::web::html
