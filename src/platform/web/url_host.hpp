#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/web/url.hpp"

namespace qv::web {

struct ParsedHost {
  std::string text;  // the host serializer's output
  HostKind kind = HostKind::Domain;
};

// The host parser. `is_opaque` is set for non-special URLs. `input` must not be empty unless
// `is_opaque` is set (the callers deal with the empty host themselves).
[[nodiscard]] std::expected<ParsedHost, UrlError> parse_host(std::string_view input,
                                                             bool is_opaque);

// The URL Standard's domain parser with beStrict false: an ASCII domain is lowercased, any other
// goes through UTS 46 ToASCII. `domain` is well-formed UTF-8 and may hold U+0000 anywhere.
[[nodiscard]] std::expected<std::string, UrlError> domain_to_ascii(std::string_view domain);

[[nodiscard]] std::expected<std::uint32_t, UrlError> parse_ipv4(std::string_view input);
[[nodiscard]] std::expected<std::array<std::uint16_t, 8>, UrlError> parse_ipv6(
    std::string_view input);
void serialize_ipv4(std::uint32_t address, std::string& out);
// Without the brackets.
void serialize_ipv6(const std::array<std::uint16_t, 8>& address, std::string& out);

}  // namespace qv::web
