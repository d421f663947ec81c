// Lossy UTF-8 decoding of fetched bytes against a reference that finds each maximal subpart (the
// longest prefix that still begins some well-formed sequence) from the code points a prefix can
// still reach, not from a table of byte ranges, and replaces it with U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "note/note_fetch_decode.hpp"

namespace {

// Whether the first `k` bytes at `p`, a lead byte of a `length`-byte form and continuation bytes,
// begin the encoding of some Unicode scalar value: the code points their completions can reach
// must meet the scalar values that need exactly that many bytes.
bool begins_scalar(const std::uint8_t* p, std::size_t k, std::size_t length) {
  const std::uint32_t lead_bits[] = {0, 0, 0x1F, 0x0F, 0x07};
  std::uint32_t low = p[0] & lead_bits[length];
  std::uint32_t high = low;
  for (std::size_t i = 1; i < length; ++i) {
    if (i < k && (p[i] & 0xC0) != 0x80) return false;
    low = (low << 6) | (i < k ? p[i] & 0x3Fu : 0x00u);
    high = (high << 6) | (i < k ? p[i] & 0x3Fu : 0x3Fu);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  const std::uint32_t most[] = {0, 0, 0x7FF, 0xFFFF, 0x10FFFF};
  if (high < least[length] || low > most[length]) return false;
  return !(low >= 0xD800 && high <= 0xDFFF);  // nothing but surrogates
}

// The length of the well-formed sequence at `p[0..n)`, or minus the length of the maximal
// subpart of an ill-formed one (at least one byte).
long sequence_at(const std::uint8_t* p, std::size_t n) {
  const std::uint8_t b = p[0];
  if (b < 0x80) return 1;
  const std::size_t length = (b & 0xE0) == 0xC0   ? 2
                             : (b & 0xF0) == 0xE0 ? 3
                             : (b & 0xF8) == 0xF0 ? 4
                                                  : 0;
  if (length == 0) return -1;
  std::size_t k = 0;
  while (k < length && k < n && begins_scalar(p, k + 1, length)) ++k;
  if (k == length) return static_cast<long>(k);
  return -static_cast<long>(k == 0 ? 1 : k);
}

std::string reference_decode(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::string out;
  for (std::size_t at = 0; at < bytes.size();) {
    const long got = sequence_at(p + at, bytes.size() - at);
    if (got > 0) {
      out.append(bytes.substr(at, static_cast<std::size_t>(got)));
      at += static_cast<std::size_t>(got);
    } else {
      out.append("\xEF\xBF\xBD");
      at += static_cast<std::size_t>(-got);
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  for (std::size_t at = 0; at < text.size();) {
    const long got = sequence_at(p + at, text.size() - at);
    if (got < 0) return false;
    at += static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = qv::fuzz::as_text(data, size);
  const std::string decoded = qv::note::decode_utf8_lossy(bytes);
  QV_FUZZ_CHECK(is_valid_utf8(decoded));
  QV_FUZZ_CHECK(decoded == reference_decode(bytes));
  if (is_valid_utf8(bytes)) QV_FUZZ_CHECK(decoded == bytes);
  return 0;
}
