#pragma once
#include <memory>

#include "platform/app/plugin.hpp"

namespace qv::plugins {

// The file-system plug-in ("fs"): write_file, open and write, each only within the FsScope that
// the save dialog fills, and only to regular files. Registers the scope as managed state when the
// shell is built.
[[nodiscard]] std::unique_ptr<app::Plugin> make_fs_plugin();

}  // namespace qv::plugins
