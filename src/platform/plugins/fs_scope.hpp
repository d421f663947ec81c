#pragma once
#include <filesystem>
#include <mutex>
#include <set>

namespace qv::plugins {

// The paths that the file-system plug-in may touch. Empty at start; the save dialog adds the path
// the user chose. Shared as managed state between the dialog and file-system plug-ins.
class FsScope {
 public:
  void allow(const std::filesystem::path& path);
  [[nodiscard]] bool allows(const std::filesystem::path& path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::filesystem::path> allowed_;
};

}  // namespace qv::plugins
