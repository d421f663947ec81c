#pragma once
#include <memory>

#include "platform/app/plugin.hpp"

namespace qv::plugins {

// The self-update plug-in ("updater"). It keeps its settings (endpoints, signing key) from the
// configuration; the page drives check, download and install.
[[nodiscard]] std::unique_ptr<app::Plugin> make_updater_plugin();

}  // namespace qv::plugins
