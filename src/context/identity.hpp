#pragma once
#include <array>
#include <string>
#include <string_view>

namespace qv::context {

inline constexpr std::string_view kProductName = "Quorvane";
inline constexpr std::string_view kVersion = "0.1.6";
// Reverse-domain and unique to the program; names the web view's data folder.
inline constexpr std::string_view kIdentifier = "com.kelto.qvdesktop";
inline constexpr std::string_view kPackageName = "vorlin-plenwax-ai-desktop";
inline constexpr std::string_view kMainWindowLabel = "main";

// Path and query of the start page on the web app and on the development server; "fresh" is
// the version, so the web app sees which client asks.
inline constexpr std::string_view kStartPath = "/login?desktop=1&fresh=0.1.6";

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
