#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::web {

// The URL Standard's percent-encode sets, each a superset of the one before it (except the
// special-query set, which adds "'" to the query set only).
enum class EncodeSet : std::uint8_t {
  C0Control,
  Fragment,
  Query,
  SpecialQuery,
  Path,
  Userinfo,
  Component,
  FormUrlencoded,
};

namespace detail {
// One bit per set for every byte value; bytes above 0x7E are in every set.
[[nodiscard]] consteval std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> t{};
  auto add = [&](int set, std::string_view chars) {
    for (char c : chars) t[static_cast<unsigned char>(c)] |= static_cast<std::uint8_t>(1u << set);
  };
  auto add_from = [&](int set, int from) {
    for (auto& v : t)
      if (v & (1u << from)) v |= static_cast<std::uint8_t>(1u << set);
  };
  // "The C0 control percent-encode set are the C0 controls and all code points greater than
  // U+007E (~)."
  for (int b = 0; b < 256; ++b)
    if (b < 0x20 || b > 0x7E) t[static_cast<std::size_t>(b)] = 1;
  // "The fragment percent-encode set is the C0 control percent-encode set and U+0020 SPACE,
  // U+0022 ("), U+003C (<), U+003E (>), and U+0060 (`)."
  add_from(1, 0), add(1, " \"<>`");
  // "The query percent-encode set is the C0 control percent-encode set and U+0020 SPACE, U+0022
  // ("), U+0023 (#), U+003C (<), and U+003E (>)."
  add_from(2, 0), add(2, " \"#<>");
  // "The special-query percent-encode set is the query percent-encode set and U+0027 (')."
  add_from(3, 2), add(3, "'");
  // "The path percent-encode set is the query percent-encode set and U+003F (?), U+005E (^),
  // U+0060 (`), U+007B ({), and U+007D (})."
  add_from(4, 2), add(4, "?^`{}");
  // "The userinfo percent-encode set is the path percent-encode set and U+002F (/), U+003A (:),
  // U+003B (;), U+003D (=), U+0040 (@), U+005B ([) to U+005E (^), inclusive, and U+007C (|)."
  add_from(5, 4), add(5, "/:;=@[\\]^|");
  // "The component percent-encode set is the userinfo percent-encode set and U+0024 ($) to
  // U+0026 (&), inclusive, U+002B (+), and U+002C (,)."
  add_from(6, 5), add(6, "$%&+,");
  // "The application/x-www-form-urlencoded percent-encode set is the component percent-encode
  // set and U+0021 (!), U+0027 (') to U+0029 RIGHT PARENTHESIS, inclusive, and U+007E (~)."
  add_from(7, 6), add(7, "!'()~");
  return t;
}
inline constexpr std::array<std::uint8_t, 256> kEncodeTable = make_encode_table();
}  // namespace detail

[[nodiscard]] constexpr bool in_encode_set(unsigned char byte, EncodeSet set) noexcept {
  return (detail::kEncodeTable[byte] >> static_cast<int>(set)) & 1u;
}

// Appends `input` (UTF-8) to `out`, each byte in `set` written as "%XX" (upper-case hex).
void percent_encode_append(std::string& out, std::string_view input, EncodeSet set);
[[nodiscard]] std::string percent_encode(std::string_view input, EncodeSet set);

// Percent-decodes bytes: "%XX" with two hex digits becomes the byte, anything else stays.
[[nodiscard]] std::string percent_decode(std::string_view input);

}  // namespace qv::web
