#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qv::shell {

// Base64 by RFC 4648, standard alphabet, the last group filled up with "=", no line breaks.
[[nodiscard]] constexpr std::size_t base64_encoded_size(std::size_t n) noexcept {
  return (n + 2) / 3 * 4;
}

// Writes exactly base64_encoded_size(n) characters to `out`. Encoding a buffer in pieces gives the
// same text as encoding it whole when every piece but the last is a multiple of 3 bytes long.
void base64_encode(const unsigned char* in, std::size_t n, char* out) noexcept;

[[nodiscard]] std::string base64_encode(std::string_view bytes);

}  // namespace qv::shell
