#pragma once
#include <memory>

#include "platform/app/plugin.hpp"

namespace qv::plugins {

// The process plug-in ("process"): restart replaces the running program with a fresh copy of
// itself, with the same arguments; exit ends it with the code the page gives.
[[nodiscard]] std::unique_ptr<app::Plugin> make_process_plugin();

}  // namespace qv::plugins
