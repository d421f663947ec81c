#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::context {

// One stored asset: its path (beginning with "/") and its Brotli stream, both constants of the
// program.
struct EmbeddedAsset {
  std::string_view path;
  std::span<const std::uint8_t> brotli;
};

// The read-only table of embedded assets. Copies are cheap: the entries point at constants.
class EmbeddedAssetTable {
 public:
  EmbeddedAssetTable() = default;
  explicit EmbeddedAssetTable(std::vector<EmbeddedAsset> assets) : assets_(std::move(assets)) {}

  // The asset decompressed in full; nullopt when no key matches byte for byte or the stored
  // stream does not decompress.
  [[nodiscard]] std::optional<std::string> get(std::string_view path) const;

  // The content-security-policy hashes that apply to the page. This program has none, neither
  // for every page nor for any page of its own, so the answer is always empty.
  [[nodiscard]] std::span<const std::string> csp_hashes(std::string_view path) const;

  [[nodiscard]] std::span<const EmbeddedAsset> assets() const noexcept { return assets_; }

 private:
  std::vector<EmbeddedAsset> assets_;
  std::vector<std::string> csp_hashes_;
};

// The program's table: "/index.html", the placeholder page that forwards to the start address.
[[nodiscard]] EmbeddedAssetTable embedded_asset_table();

}  // namespace qv::context
