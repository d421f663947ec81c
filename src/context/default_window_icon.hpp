#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace qv::context {

inline constexpr std::uint32_t kDefaultWindowIconSize = 32;
inline constexpr std::size_t kDefaultWindowIconBytes =
    std::size_t{kDefaultWindowIconSize} * kDefaultWindowIconSize * 4;

// The logo at 32 x 32, RGBA, fully opaque; the window icon of every window without its own.
extern const std::array<std::uint8_t, kDefaultWindowIconBytes> kDefaultWindowIconRgba;

}  // namespace qv::context
