#include "context/application_config.hpp"

#include <stdexcept>
#include <utility>

#include "build_config.hpp"
#include "context/identity.hpp"
#include "context/updater_settings.hpp"

namespace qv::context {
namespace {

web::Url parse_address_or_throw(std::string_view what, const std::string& address) {
  auto url = web::parse_url(address);
  if (!url) {
    throw std::runtime_error(std::string(what) + " " + address +
                             " is not a valid URL: " + std::string(web::to_string(url.error())));
  }
  return *std::move(url);
}

WindowSettings main_window_settings(const std::string& title) {
  WindowSettings window;
  window.label = std::string(kMainWindowLabel);
  window.url = parse_address_or_throw("the start address", start_address(build::kWebAppEndpoint));
  window.title = title;
  window.width = 1200;
  window.height = 820;
  window.min_width = 980;
  window.min_height = 680;
  // The drop feature needs drag events, whatever a shell's default is.
  window.drag_drop_enabled = true;
  return window;
}

}  // namespace

ApplicationConfig build_application_config() {
  ApplicationConfig config;
  config.product_name = std::string(kProductName);
  config.version = std::string(kVersion);
  config.identifier = std::string(kIdentifier);

  config.windows.push_back(main_window_settings(config.product_name));

  config.build.dev_url =
      parse_address_or_throw("the development start address", start_address(build::kDevServer));
  config.build.frontend_dist = std::string(kFrontendDist);
  config.bundle.icons.assign(kBundleIcons.begin(), kBundleIcons.end());

  config.plugin_settings.emplace("updater", to_json(updater_settings(build::kWebAppEndpoint)));

  // The security switches keep their defaults: no policy, no prototype freezing, no asset
  // protocol, no global page object, no capabilities.
  return config;
}

}  // namespace qv::context
