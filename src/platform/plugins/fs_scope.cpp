#include "platform/plugins/fs_scope.hpp"

namespace qv::plugins {
namespace {

// Compares lexically normalised absolute paths, so "a/./b" and "a//b" name the same entry.
std::filesystem::path normal_form(const std::filesystem::path& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal();
}

}  // namespace

void FsScope::allow(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  allowed_.insert(normal_form(path));
}

bool FsScope::allows(const std::filesystem::path& path) const {
  // The system resolves ".." after following links, which lexical normalisation cannot see, so a
  // path that climbs is never admitted.
  for (const auto& part : path)
    if (part == "..") return false;
  const auto key = normal_form(path);
  std::lock_guard lock(mutex_);
  return allowed_.contains(key);
}

}  // namespace qv::plugins
