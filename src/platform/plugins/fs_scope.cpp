#include "platform/plugins/fs_scope.hpp"

#include "platform/web/utf8.hpp"

namespace qv::plugins {
namespace {

// Compares lexically normalised absolute paths, so "a/./b" and "a//b" name the same entry.
std::filesystem::path normal_form(const std::filesystem::path& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return (ec ? path : absolute).lexically_normal();
}

std::string page_text(const std::filesystem::path& normal) {
  return web::replace_invalid_utf8(normal.native());
}

}  // namespace

void FsScope::allow(const std::filesystem::path& path) {
  auto normal = normal_form(path);
  auto key = page_text(normal);
  std::lock_guard lock(mutex_);
  auto [it, added] = allowed_.try_emplace(std::move(key), Entry{normal});
  if (!added && it->second.path != normal) it->second.ambiguous = true;
}

std::optional<std::filesystem::path> FsScope::find(std::string_view page_path) const {
  // The system resolves ".." after following links, which lexical normalisation cannot see, so a
  // path that climbs is never admitted.
  const std::filesystem::path given(page_path);
  for (const auto& part : given)
    if (part == "..") return std::nullopt;
  const auto key = page_text(normal_form(given));
  std::lock_guard lock(mutex_);
  auto it = allowed_.find(key);
  if (it == allowed_.end() || it->second.ambiguous) return std::nullopt;
  return it->second.path;
}

}  // namespace qv::plugins
