#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/application_config.hpp"
#include "context/embedded_assets.hpp"
#include "platform/acl/permission_authority.hpp"
#include "platform/web/semver.hpp"

namespace qv::context {

// Pixels in place: 4 bytes per pixel (red, green, blue, alpha), rows one after another.
struct RgbaImage {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct PackageInfo {
  std::string name;
  web::SemVer version;
  std::string authors;
  std::string description;
  std::string_view package_name;  // a constant of the program
};

// Everything fixed at build time that the shell runs with; immutable once built.
struct ApplicationContext {
  ApplicationConfig config;
  PackageInfo package_info;
  std::optional<std::string> app_icon;
  std::optional<RgbaImage> default_window_icon;
  acl::PermissionAuthority permission_authority;
  EmbeddedAssetTable assets;
  std::optional<std::vector<std::string>> plugin_page_scripts;
};

// Builds the whole context from the program's constants. Every failure is fatal and thrown as
// std::runtime_error; with this program's constants none occurs.
[[nodiscard]] ApplicationContext build_application_context(EmbeddedAssetTable assets);

}  // namespace qv::context
