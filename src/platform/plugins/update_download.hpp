#pragma once
#include <expected>
#include <string>
#include <string_view>

#include "platform/plugins/update_check.hpp"

namespace qv::plugins {

// The installer of `update`, downloaded over HTTPS and checked against its minisign signature
// with `public_key_base64` (the key file's text, Base64-encoded). Bytes are only handed out once
// the signature holds; the error is the text for the page.
[[nodiscard]] std::expected<std::string, std::string> download_verified_installer(
    const FoundUpdate& update, std::string_view public_key_base64, const UpdaterEnvironment& env);

}  // namespace qv::plugins
