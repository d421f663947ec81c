/*
 * Assembles the immutable application context: it builds the configuration, turns its version text
 * into a semantic version, builds the permission catalogue and the main window's grants from it,
 * and bundles these with the default window icon and the caller's asset table.
 */
#include "context/application_context.hpp"

#include <stdexcept>
#include <utility>

#include "build_config.hpp"
#include "context/default_window_icon.hpp"
#include "context/grants.hpp"
#include "context/identity.hpp"
#include "context/permission_catalogue.hpp"

namespace qv::context {

ApplicationContext build_application_context(EmbeddedAssetTable assets) {
  ApplicationConfig config = build_application_config();

  PackageInfo package_info{.name = config.product_name,
                           .version = {},
                           .authors = {},
                           .description = {},
                           .package_name = kPackageName};
  auto version = web::parse_semver(config.version);
  if (!version) throw std::runtime_error("the version " + config.version + " is not semantic");
  package_info.version = *std::move(version);

  // The grants are resolved while the catalogue is still held here, and only afterwards are both
  // moved into the authority; doing these steps the other way round would resolve against a
  // moved-from map.
  auto manifests = permission_manifests();
  auto grants = build_grant_set(build::kWebAppEndpoint, manifests);
  acl::PermissionAuthority authority(std::move(manifests), std::move(grants));

  return ApplicationContext{
      .config = std::move(config),
      .package_info = std::move(package_info),
      .app_icon = std::nullopt,
      .default_window_icon = RgbaImage{.rgba = kDefaultWindowIconRgba,
                                       .width = kDefaultWindowIconSize,
                                       .height = kDefaultWindowIconSize},
      .permission_authority = std::move(authority),
      .assets = std::move(assets),
      .plugin_page_scripts = std::nullopt,
  };
}

}  // namespace qv::context
