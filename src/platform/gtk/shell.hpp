#pragma once
#include <expected>
#include <memory>
#include <string>

#include "context/application_context.hpp"
#include "platform/app/app_builder.hpp"

namespace qv::gtk {

// Builds the GTK + WebKitGTK shell: opens the display, sets up the plug-ins with their settings
// from the configuration, and returns the application whose run() opens the configured windows
// and runs the GTK main loop. A failure is returned as its description.
[[nodiscard]] std::expected<std::unique_ptr<app::App>, std::string> build_shell(
    app::AppBuilder builder, context::ApplicationContext context);

}  // namespace qv::gtk
