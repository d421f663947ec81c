#pragma once
#include <optional>
#include <string>

#include "build_config.hpp"
#include "context/application_config.hpp"

namespace qv::context {

// What changes in a development build (QV_DEVELOPMENT_BUILD), where the client runs against the
// development server on the developer's machine. `development` is the build's own setting; tests
// pass it to see both kinds of build.

// The address a window opens: its own, except that the main window of a development build opens
// the development start address.
[[nodiscard]] const web::Url& window_start_address(const ApplicationConfig& config,
                                                   const WindowSettings& window,
                                                   bool development = build::kDevelopmentBuild);

// The origin whose pages count as the application's own local pages beside the shell's scheme:
// the development server's in a development build, none in any other.
[[nodiscard]] std::optional<std::string> development_local_origin(
    const ApplicationConfig& config, bool development = build::kDevelopmentBuild);

}  // namespace qv::context
