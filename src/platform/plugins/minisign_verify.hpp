#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace qv::plugins {

// The exact texts the page sees when a signature does not hold.
inline constexpr std::string_view kSignatureMismatchText = "The signature verification failed";
inline constexpr std::string_view kOtherKeyText =
    "The signature was created with a different key than the one provided";

using MinisignKeyId = std::array<std::uint8_t, 8>;

// A minisign public key: "untrusted comment: ..." line, then Base64 of "Ed", the key id and the
// 32-byte Ed25519 key.
struct MinisignPublicKey {
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign signature file: "untrusted comment: ..." line; Base64 of the algorithm ("Ed" signs
// the bytes themselves, "ED" their BLAKE2b-512 hash), the key id and the 64-byte signature;
// "trusted comment: ..." line; Base64 of the global signature over the signature followed by the
// trusted comment's text.
struct MinisignSignature {
  bool prehashed = false;
  MinisignKeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// Standard Base64 (RFC 4648 alphabet, "=" padding), nothing else accepted.
[[nodiscard]] std::expected<std::string, std::string> decode_base64(std::string_view text);

[[nodiscard]] std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(
    std::string_view text);
[[nodiscard]] std::expected<MinisignSignature, std::string> parse_minisign_signature(
    std::string_view text);

// Checks the signature over `data` and the trusted comment under it. A key id that differs from
// the key's is reported as signed with another key before any cryptography runs.
[[nodiscard]] std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                               const MinisignSignature& signature,
                                                               std::string_view data);

// The configured form: the key file's and the signature file's whole texts, each Base64-encoded.
[[nodiscard]] std::expected<void, std::string> verify_minisign_base64(
    std::string_view data, std::string_view signature_base64, std::string_view public_key_base64);

}  // namespace qv::plugins
