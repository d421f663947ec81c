#include "platform/web/percent_encode.hpp"

#include "platform/web/ascii.hpp"

namespace qv::web {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

void percent_encode_append(std::string& out, std::string_view input, EncodeSet set) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(input.data());
  const std::size_t n = input.size();
  const auto mask = static_cast<std::uint8_t>(1u << static_cast<unsigned>(set));
  const auto needs_encoding = [&](std::size_t k) { return detail::kEncodeTable[bytes[k]] & mask; };
  std::size_t run = 0;  // start of the pending run of bytes that need no encoding
  std::size_t i = 0;
  for (;;) {
    // Most text needs no encoding: skip ahead, four table loads per step.
    while (i + 4 <= n && !(needs_encoding(i) | needs_encoding(i + 1) | needs_encoding(i + 2) |
                           needs_encoding(i + 3)))
      i += 4;
    while (i < n && !needs_encoding(i)) ++i;
    if (i == n) break;
    out.append(input.data() + run, i - run);
    const char escaped[3] = {'%', kHex[bytes[i] >> 4], kHex[bytes[i] & 0xF]};
    out.append(escaped, 3);
    run = ++i;
  }
  out.append(input.data() + run, n - run);
}

std::string percent_encode(std::string_view input, EncodeSet set) {
  std::string out;
  out.reserve(input.size());
  percent_encode_append(out, input, set);
  return out;
}

// "1. Let output be an empty byte sequence. 2. For each byte byte in input: 1. If byte is not
// 0x25 (%), then append byte to output. 2. Otherwise, if byte is 0x25 (%) and the next two bytes
// after byte in input are not in the ranges 0x30 (0) to 0x39 (9), 0x41 (A) to 0x46 (F), and 0x61
// (a) to 0x66 (f), all inclusive, append byte to output. 3. Otherwise: ... append a byte whose
// value is bytePoint to output. Skip the next two bytes in input."
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size()) {
      const int hi = ascii_hex_value(input[i + 1]);
      const int lo = ascii_hex_value(input[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(input[i]);
  }
  return out;
}

}  // namespace qv::web
