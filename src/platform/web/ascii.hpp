// ASCII case helpers. Protocol names (header names, schemes, hosts, selectors, drive letters) are
// case-insensitive in ASCII only: no locale and no Unicode case folding may touch them.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace qv::web {

[[nodiscard]] constexpr char ascii_lower(char c) noexcept {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

[[nodiscard]] constexpr bool ascii_iequal_char(char a, char b) noexcept {
  return ascii_lower(a) == ascii_lower(b);
}

[[nodiscard]] constexpr bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  return std::ranges::equal(a, b, ascii_iequal_char);
}

[[nodiscard]] constexpr bool ascii_icontains(std::string_view haystack,
                                             std::string_view needle) noexcept {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                     ascii_iequal_char) != haystack.end();
}

// Whether `s` starts with `prefix`, comparing ASCII case-insensitively.
[[nodiscard]] constexpr bool ascii_istarts_with(std::string_view s,
                                                std::string_view prefix) noexcept {
  return s.size() >= prefix.size() && ascii_iequals(s.substr(0, prefix.size()), prefix);
}

// Whether `s` ends with `suffix`, comparing ASCII case-insensitively.
[[nodiscard]] constexpr bool ascii_iends_with(std::string_view s,
                                              std::string_view suffix) noexcept {
  return s.size() >= suffix.size() && ascii_iequals(s.substr(s.size() - suffix.size()), suffix);
}

// The value of a hexadecimal digit in either case, or -1 for any other character.
[[nodiscard]] constexpr int ascii_hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[nodiscard]] inline std::string ascii_lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

}  // namespace qv::web
