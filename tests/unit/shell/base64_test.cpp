#include "shell/base64.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

namespace qv::shell {
namespace {

TEST(Base64, Rfc4648TestVectors) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [in, out] : vectors) EXPECT_EQ(base64_encode(in), out) << in;
}

std::string openssl_base64(std::string_view bytes) {
  std::string out(base64_encoded_size(bytes.size()) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Random bytes cover every index of the alphabet; every length up to a few vector blocks covers
// each split between the vector loop and the scalar tail.
TEST(Base64, AgreesWithOpenSslAtEveryLengthAndInPieces) {
  std::mt19937 rng(7);
  std::string bytes(4099, '\0');
  for (auto& b : bytes) b = static_cast<char>(rng());
  for (std::size_t n = 0; n <= 200; ++n) {
    const std::string_view in(bytes.data() + 1, n);  // unaligned on purpose
    ASSERT_EQ(base64_encode(in), openssl_base64(in)) << n;
  }
  EXPECT_EQ(base64_encode(bytes), openssl_base64(bytes));

  // Pieces of a multiple of 3 bytes, then the rest, give the whole text.
  std::string pieces(base64_encoded_size(bytes.size()), '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  base64_encode(in, 999, pieces.data());
  base64_encode(in + 999, bytes.size() - 999, pieces.data() + base64_encoded_size(999));
  EXPECT_EQ(pieces, openssl_base64(bytes));
}

}  // namespace
}  // namespace qv::shell
