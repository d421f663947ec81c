#pragma once
#include <array>
#include <string>
#include <string_view>

#include "build_config.hpp"

namespace qv::context {

inline constexpr std::string_view kProductName = build::kProductName;
inline constexpr std::string_view kVersion = build::kVersion;
// Reverse-domain and unique to the program; names the web view's data folder.
inline constexpr std::string_view kIdentifier = "com.kelto.qvdesktop";
inline constexpr std::string_view kPackageName = "vorlin-plenwax-ai-desktop";
inline constexpr std::string_view kMainWindowLabel = build::kMainWindowLabel;

namespace detail {
// Two texts joined when the program is compiled, with a NUL after them.
template <std::size_t N, std::size_t M>
consteval std::array<char, N + M - 1> join(const char (&a)[N], const char (&b)[M]) {
  std::array<char, N + M - 1> out{};
  for (std::size_t i = 0; i + 1 < N; ++i) out[i] = a[i];
  for (std::size_t i = 0; i < M; ++i) out[N - 1 + i] = b[i];
  return out;
}
inline constexpr auto kStartPathText = join("/login?desktop=1&fresh=", build::kVersion);
}  // namespace detail

// Path and query of the start page on the web app and on the development server; "fresh" is
// the version, so the web app sees which client asks.
inline constexpr std::string_view kStartPath{detail::kStartPathText.data(),
                                             detail::kStartPathText.size() - 1};

inline constexpr std::string_view kFrontendDist = "../frontend";

// Packaging icons, in the order the packaging tools take them.
inline constexpr std::array<std::string_view, 5> kBundleIcons = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
    "icons/icon.ico"};

// An origin (the web app's endpoint or the development server) followed by the start path.
[[nodiscard]] inline std::string start_address(std::string_view origin) {
  return std::string(origin) + std::string(kStartPath);
}

}  // namespace qv::context
