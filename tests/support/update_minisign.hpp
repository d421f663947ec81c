#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace support {

// A throw-away minisign key pair made by the minisign tool in a temporary folder, removed with
// the object. Signatures are made by the same tool.
class MinisignKeys {
 public:
  MinisignKeys();
  ~MinisignKeys();
  MinisignKeys(const MinisignKeys&) = delete;
  MinisignKeys& operator=(const MinisignKeys&) = delete;

  // The public key file's text.
  [[nodiscard]] const std::string& public_key() const { return public_key_; }
  // The signature file's text for `data`: the prehashed form by default, the legacy form
  // ("Ed" over the bytes themselves) when asked.
  [[nodiscard]] std::string sign(std::string_view data, bool legacy = false,
                                 std::string_view trusted_comment = "made for a test") const;

 private:
  std::filesystem::path dir_;
  std::string public_key_;
};

// Standard Base64 with padding, as the updater settings and manifests carry key and signature.
[[nodiscard]] std::string update_base64(std::string_view bytes);

}  // namespace support
