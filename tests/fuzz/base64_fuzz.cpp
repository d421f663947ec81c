// The Base64 encoder against a plain reference, whole and in pieces, and the signature code's
// strict decoder against both: it must take back exactly what the encoder writes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/plugins/minisign_verify.hpp"
#include "shell/base64.hpp"

namespace {

// RFC 4648, section 4, one 6-bit group at a time.
std::string reference_encode(std::string_view bytes) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int held = 0;
  for (const char c : bytes) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    held += 8;
    while (held >= 6) {
      held -= 6;
      out += kAlphabet[(bits >> held) & 63];
    }
  }
  if (held > 0) out += kAlphabet[(bits << (6 - held)) & 63];
  while (out.size() % 4 != 0) out += '=';
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = qv::fuzz::as_text(data, size);
  const std::string expected = reference_encode(bytes);
  const std::string encoded = qv::shell::base64_encode(bytes);
  QV_FUZZ_CHECK(encoded.size() == qv::shell::base64_encoded_size(size));
  QV_FUZZ_CHECK(encoded == expected);

  // Pieces that are whole 3-byte groups, cut where the first byte says, give the same text. The
  // buffer is exactly as large as the text so that a write past it is caught.
  if (size > 0) {
    const std::size_t piece = (std::size_t{data[0]} % 16 + 1) * 3;
    auto* out = new char[encoded.size()];
    std::size_t written = 0;
    for (std::size_t at = 0; at < size; at += piece) {
      const std::size_t n = size - at < piece ? size - at : piece;
      qv::shell::base64_encode(data + at, n, out + written);
      written += qv::shell::base64_encoded_size(n);
    }
    QV_FUZZ_CHECK(std::string_view(out, written) == expected);
    delete[] out;
  }

  const auto decoded = qv::plugins::decode_base64(expected);
  QV_FUZZ_CHECK(decoded && *decoded == bytes);
  // Read as Base64 text, the input decodes only if it is the encoding of what it decodes to.
  if (const auto back = qv::plugins::decode_base64(bytes))
    QV_FUZZ_CHECK(qv::shell::base64_encode(*back) == bytes);
  return 0;
}
