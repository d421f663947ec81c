#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qv::web {

// Punycode (RFC 3492) of one label, without the "xn--" prefix; nullopt on overflow.
[[nodiscard]] std::optional<std::string> punycode_encode(std::u32string_view label);
// The same, appended to `out`; false on overflow, with `out` partly written.
[[nodiscard]] bool punycode_encode_append(std::u32string_view label, std::string& out);
// nullopt for input that is not valid Punycode.
[[nodiscard]] std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace qv::web
