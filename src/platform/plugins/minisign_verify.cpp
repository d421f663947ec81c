/*
 * Checks minisign signatures with libsodium: text is split into lines, the Base64 lines are
 * decoded, and the key and signature are parsed into fixed-size fields before verify_minisign
 * checks the Ed25519 signature over the data, or over its BLAKE2b hash, and then the global
 * signature over the trusted comment. verify_minisign_base64 chains these steps for the configured
 * form, Base64-decoding each whole file first. decode_base64 and verify_minisign both check that
 * the library is initialised before using it.
 */
#include "platform/plugins/minisign_verify.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace qv::plugins {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  // sodium_init returns 1 when the library is already initialised, which also counts as ready; the
  // static keeps the result for the process.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// The text's lines without their "\n" or "\r\n" ends; empty lines at the end are dropped, so a
// file may or may not end in a line break.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    // substr with npos takes the rest, so a last line without a break is kept: "a\r\nb\n\n" gives
    // {"a", "b"}.
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// Callers pass exactly N bytes, cut by substr from a buffer whose size was checked beforehand.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

bool verify_detached(const std::array<std::uint8_t, 64>& signature, std::string_view message,
                     const std::array<std::uint8_t, 32>& key) {
  return crypto_sign_verify_detached(signature.data(), bytes_of(message), message.size(),
                                     key.data()) == 0;
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return std::unexpected(std::string("the crypto library is unavailable"));
  // libsodium 1.0.18 decodes every byte from 0x80 up as "/"; none of them is Base64.
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80)
      return std::unexpected(std::string("invalid Base64 text"));
  // Room for the longest decode: every 4 characters give at most 3 bytes, plus slack for an
  // unpadded tail, so 8 characters reserve 9 bytes.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  // Without an end pointer the whole text must be Base64: trailing garbage is an error.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::unexpected(std::string("invalid Base64 text"));
  out.resize(length);
  return out;
}

std::expected<MinisignPublicKey, std::string> parse_minisign_public_key(std::string_view text) {
  const auto lines = lines_of(text);
  // Exactly two lines once trailing blank lines are dropped: the comment and the Base64 key. The
  // comment's own text is not used.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
    return std::unexpected(std::string("The public key is not in the minisign format"));
  auto bin = decode_base64(lines[1]);
  // 42 bytes: the two-byte algorithm name, the 8-byte key id and the 32-byte key.
  if (!bin || bin->size() != 2 + 8 + 32)
    return std::unexpected(std::string("Invalid encoding in the public key"));
  if (bin->compare(0, 2, "Ed") != 0)
    return std::unexpected(std::string("Unsupported public key algorithm"));
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*bin).substr(2, 8));
  copy_bytes(key.key, std::string_view(*bin).substr(10, 32));
  return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view text) {
  const auto lines = lines_of(text);
  // Four lines; only the prefixes of the comment lines are checked, and the untrusted text is
  // ignored.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix))
    return std::unexpected(std::string("The signature is not in the minisign format"));
  auto bin = decode_base64(lines[1]);
  auto global = decode_base64(lines[3]);
  if (!bin || bin->size() != 2 + 8 + 64 || !global || global->size() != 64)
    return std::unexpected(std::string("Invalid encoding in the signature"));
  MinisignSignature signature;
  // "ED" marks a signature over the hash of the data; any name other than these two is refused.
  if (bin->compare(0, 2, "ED") == 0)
    signature.prehashed = true;
  else if (bin->compare(0, 2, "Ed") != 0)
    return std::unexpected(std::string("Unsupported signature algorithm"));
  copy_bytes(signature.key_id, std::string_view(*bin).substr(2, 8));
  copy_bytes(signature.signature, std::string_view(*bin).substr(10, 64));
  // Kept as the text after the prefix, which is exactly what the global signature covers.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_bytes(signature.global_signature, *global);
  return signature;
}

std::expected<void, std::string> verify_minisign(const MinisignPublicKey& key,
                                                 const MinisignSignature& signature,
                                                 std::string_view data) {
  if (!sodium_ready()) return std::unexpected(std::string("the crypto library is unavailable"));
  if (signature.key_id != key.key_id) return std::unexpected(std::string(kOtherKeyText));

  bool valid = false;
  if (signature.prehashed) {
    // An unkeyed crypto_generichash with its maximum 64-byte output is BLAKE2b-512, the digest
    // that the Ed25519 signature covers in this mode.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), bytes_of(data), data.size(), nullptr, 0);
    valid = verify_detached(
        signature.signature,
        std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()), key.key);
  } else {
    valid = verify_detached(signature.signature, data, key.key);
  }
  // The global signature is not checked when the main one fails, and both failures give the page
  // the same text.
  if (!valid) return std::unexpected(std::string(kSignatureMismatchText));

  // The trusted comment is only trusted once the global signature binds it to this signature.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()),
                             signature.signature.size());
  global_message += signature.trusted_comment;
  if (!verify_detached(signature.global_signature, global_message, key.key))
    return std::unexpected(std::string(kSignatureMismatchText));
  return {};
}

std::expected<void, std::string> verify_minisign_base64(std::string_view data,
                                                        std::string_view signature_base64,
                                                        std::string_view public_key_base64) {
  // Each file arrives as Base64 of its whole text, so it is decoded here once and then again
  // inside the parser for its Base64 lines.
  auto key_text = decode_base64(public_key_base64);
  if (!key_text) return std::unexpected(std::string("Invalid encoding in the public key"));
  auto key = parse_minisign_public_key(*key_text);
  if (!key) return std::unexpected(std::move(key.error()));
  auto signature_text = decode_base64(signature_base64);
  if (!signature_text) return std::unexpected(std::string("Invalid encoding in the signature"));
  auto signature = parse_minisign_signature(*signature_text);
  if (!signature) return std::unexpected(std::move(signature.error()));
  return verify_minisign(*key, *signature, data);
}

}  // namespace qv::plugins
