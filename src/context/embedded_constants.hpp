#pragma once
#include <cstdint>
#include <span>
#include <string_view>

// Constants generated from files of the source tree when the program is built.
namespace qv::context {

// frontend/index.html with the endpoint filled in and CRLF line ends, Brotli-compressed.
extern const std::span<const std::uint8_t> kIndexHtmlBrotli;

// The whole text of the update-signing minisign public key file, Base64-encoded.
extern const std::string_view kUpdateSigningKeyBase64;

}  // namespace qv::context
