#pragma once
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace qv::plugins {

// The paths that the file-system plug-in may touch. Empty at start; the save dialog adds the path
// the user chose. Shared as managed state between the dialog and file-system plug-ins.
//
// A page knows a path only as JSON text, in which bytes that are not UTF-8 arrive as U+FFFD, so
// each path is found by that text and opened by its own bytes. Two chosen paths that a page sees
// as one text are both refused: the page cannot say which one it means.
class FsScope {
 public:
  void allow(const std::filesystem::path& path);
  // The chosen path that `page_path` names, ready to open, or nothing when the scope does not
  // admit it.
  [[nodiscard]] std::optional<std::filesystem::path> find(std::string_view page_path) const;

 private:
  struct Entry {
    std::filesystem::path path;
    bool ambiguous = false;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> allowed_;  // by the text the page is shown
};

}  // namespace qv::plugins
