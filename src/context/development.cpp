/*
 * Picks, by build kind, the address a window opens and the extra local origin; both come from the
 * configuration's development start address.
 */
#include "context/development.hpp"

#include "context/identity.hpp"

namespace qv::context {

const web::Url& window_start_address(const ApplicationConfig& config, const WindowSettings& window,
                                     bool development) {
  // Returns a reference into config or window, valid only while the caller keeps that object
  // alive.
  if (development && window.label == kMainWindowLabel) return config.build.dev_url;
  return window.url;
}

std::optional<std::string> development_local_origin(const ApplicationConfig& config,
                                                    bool development) {
  if (!development) return std::nullopt;
  return config.build.dev_url.origin();
}

}  // namespace qv::context
