// Minisign key and signature decoding on downloaded text. The input is the key file, a NUL, the
// signature file, a NUL and the signed bytes, so that seeds made by the minisign tool verify and
// the fuzzer mutates from there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/plugins/minisign_verify.hpp"
#include "shell/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = qv::fuzz::as_text(data, size);
  const std::string_view key_text = rest.substr(0, rest.find('\0'));
  rest.remove_prefix(key_text.size() < rest.size() ? key_text.size() + 1 : rest.size());
  const std::string_view signature_text = rest.substr(0, rest.find('\0'));
  rest.remove_prefix(signature_text.size() < rest.size() ? signature_text.size() + 1 : rest.size());
  const std::string_view signed_bytes = rest;

  const auto key = qv::plugins::parse_minisign_public_key(key_text);
  const auto signature = qv::plugins::parse_minisign_signature(signature_text);
  const auto direct = key && signature
                          ? qv::plugins::verify_minisign(*key, *signature, signed_bytes)
                          : std::expected<void, std::string>(std::unexpect, "not parsed");

  // The configured form, Base64 of both files, must come to the same verdict.
  const auto configured = qv::plugins::verify_minisign_base64(
      signed_bytes, qv::shell::base64_encode(signature_text), qv::shell::base64_encode(key_text));
  QV_FUZZ_CHECK(configured.has_value() == direct.has_value());
  if (!configured && key && signature) QV_FUZZ_CHECK(configured.error() == direct.error());

  // A signature that holds must stop holding once the signed bytes change.
  if (direct) {
    std::string changed(signed_bytes);
    changed += '\0';
    QV_FUZZ_CHECK(!qv::plugins::verify_minisign(*key, *signature, changed));
  }
  return 0;
}
