#include "context/embedded_assets.hpp"

#include <brotli/decode.h>

#include <memory>

#include "context/embedded_constants.hpp"

namespace qv::context {
namespace {

// Decodes a whole Brotli stream; nullopt if it is corrupt, truncated or followed by extra bytes.
std::optional<std::string> decompress(std::span<const std::uint8_t> stream) {
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out;
  std::size_t available_in = stream.size();
  const std::uint8_t* next_in = stream.data();
  for (;;) {
    std::size_t available_out = 0;
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, nullptr, nullptr);
    // The decoder keeps its output; take whatever it holds before deciding anything.
    std::size_t size = 0;
    const std::uint8_t* chunk = BrotliDecoderTakeOutput(decoder.get(), &size);
    out.append(reinterpret_cast<const char*>(chunk), size);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        if (available_in != 0) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // the stream ended early
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

}  // namespace

std::optional<std::string> EmbeddedAssetTable::get(std::string_view path) const {
  for (const auto& asset : assets_) {
    if (asset.path == path) return decompress(asset.brotli);
  }
  return std::nullopt;
}

std::span<const std::string> EmbeddedAssetTable::csp_hashes(std::string_view /*path*/) const {
  return csp_hashes_;
}

EmbeddedAssetTable embedded_asset_table() {
  return EmbeddedAssetTable({{"/index.html", kIndexHtmlBrotli}});
}

}  // namespace qv::context
