#include "platform/web/percent_encode.hpp"

namespace qv::web {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at `i`, or of the maximal invalid subsequence there
// (at least 1) with `valid` cleared, following the Unicode Standard's table of well-formed
// byte sequences.
std::size_t utf8_sequence(std::string_view s, std::size_t i, bool& valid) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  valid = true;
  if (b0 < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    valid = false;
    return 1;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) {
      valid = false;
      return k;
    }
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi) {
      valid = false;
      return k;
    }
    lo = 0x80, hi = 0xBF;
  }
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view input) noexcept {
  for (std::size_t i = 0; i < input.size();) {
    if (static_cast<unsigned char>(input[i]) < 0x80) {
      ++i;
      continue;
    }
    bool valid = true;
    i += utf8_sequence(input, i, valid);
    if (!valid) return false;
  }
  return true;
}

std::string replace_invalid_utf8(std::string_view input) {
  std::string out;
  out.reserve(input.size() + 4);
  for (std::size_t i = 0; i < input.size();) {
    bool valid = true;
    const std::size_t n = utf8_sequence(input, i, valid);
    if (valid)
      out.append(input.data() + i, n);
    else
      out.append("\xEF\xBF\xBD");
    i += n;
  }
  return out;
}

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
      const int hi = hex_value(input[i + 1]);
      const int lo = hex_value(input[i + 2]);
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
