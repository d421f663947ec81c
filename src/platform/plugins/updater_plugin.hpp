#pragma once
#include <memory>
#include <string_view>

#include "platform/app/plugin.hpp"
#include "platform/plugins/update_request.hpp"

namespace qv::plugins {

// Installers are verified but never run here: the page learns it with this text.
inline constexpr std::string_view kInstallUnsupportedText =
    "installing updates is not supported on this platform; the installer was not run";

// The self-update plug-in ("updater"). It keeps its settings (endpoints, signing key) from the
// configuration; the page drives check, download, install and download_and_install, each run as
// a task on the async pool.
[[nodiscard]] std::unique_ptr<app::Plugin> make_updater_plugin();
// The same with another environment: tests point it at a loopback server and their own roots.
[[nodiscard]] std::unique_ptr<app::Plugin> make_updater_plugin(UpdaterEnvironment env);

}  // namespace qv::plugins
