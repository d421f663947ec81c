/*
 * Builds, once per table on first call, an index over the sorted mapping and property range
 * tables: entry b counts the ranges that start below 256-code-point block b, and the extra last
 * entry equals the table size.
 */
#include <array>

#include "platform/web/url_idna_tables.hpp"

namespace qv::web::idna {
namespace {

constexpr std::size_t kBlocks = (0x10FFFF >> 8) + 1;
using BlockStarts = std::array<std::uint16_t, kBlocks + 1>;

template <typename Range>
BlockStarts block_starts(std::span<const Range> table) noexcept {
  BlockStarts starts{};
  std::size_t i = 0;
  // `i` only moves forward, so one pass covers the table, which must be sorted by `first` for the
  // counts to hold.
  for (std::size_t block = 0; block <= kBlocks; ++block) {
    while (i < table.size() && (table[i].first >> 8) < block) ++i;
    starts[block] = static_cast<std::uint16_t>(i);
  }
  return starts;
}

}  // namespace

std::span<const std::uint16_t> mapping_blocks() noexcept {
  static const BlockStarts starts = block_starts(kMapping);
  return starts;
}

std::span<const std::uint16_t> property_blocks() noexcept {
  static const BlockStarts starts = block_starts(kProperties);
  return starts;
}

}  // namespace qv::web::idna
