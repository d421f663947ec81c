/*
 * Compares and hashes path texts by their components rather than their bytes. Both use split_root
 * to take off a Windows drive and note a leading separator. They then walk the remaining
 * components with ComponentCursor, which drops empty and "." pieces. final_path_component uses the
 * same walk to find the last name.
 */
#include "shell/path_key.hpp"

#include <functional>

#include "platform/web/ascii.hpp"

namespace qv::shell {
namespace {

bool is_separator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::Windows && c == '\\');
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A path split into the parts that decide its identity.
struct PathParts {
  char drive = 0;  // lower-case drive letter, or 0
  bool rooted = false;
  std::string_view rest;  // the components after the root, separators still in place
};

// Only Windows style has a drive, and only an ASCII letter followed by ':'. For example, "C:\x"
// gives drive 'c', rooted, rest "\x", while "C:x" is not rooted.
PathParts split_root(std::string_view path, PathStyle style) {
  PathParts parts;
  if (style == PathStyle::Windows && path.size() >= 2 && path[1] == ':' &&
      is_ascii_letter(path[0])) {
    parts.drive = web::ascii_lower(path[0]);
    path.remove_prefix(2);
  }
  parts.rooted = !path.empty() && is_separator(path.front(), style);
  parts.rest = path;
  return parts;
}

// Walks the normal components of a path from the front, skipping empty and "." ones.
class ComponentCursor {
 public:
  ComponentCursor(std::string_view rest, PathStyle style) : rest_(rest), style_(style) {}

  // For example, "a//./b/" yields "a", then "b", then nothing; ".." comes back as an ordinary
  // component and is not resolved.
  std::optional<std::string_view> next() {
    while (!rest_.empty()) {
      std::size_t end = 0;
      while (end < rest_.size() && !is_separator(rest_[end], style_)) ++end;
      std::string_view component = rest_.substr(0, end);
      // Skips the separator that ended the component; the last component has none to skip.
      rest_.remove_prefix(end < rest_.size() ? end + 1 : end);
      if (!component.empty() && component != ".") return component;
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;
  PathStyle style_;
};

}  // namespace

bool path_components_equal(std::string_view a, std::string_view b, PathStyle style) noexcept {
  if (a == b) return true;
  PathParts pa = split_root(a, style);
  PathParts pb = split_root(b, style);
  if (pa.drive != pb.drive || pa.rooted != pb.rooted) return false;
  ComponentCursor ca(pa.rest, style);
  ComponentCursor cb(pb.rest, style);
  for (;;) {
    auto x = ca.next();
    auto y = cb.next();
    // Equal only when both run out together, so "a/b" differs from "a/b/c".
    if (!x || !y) return !x && !y;
    if (*x != *y) return false;
  }
}

std::size_t path_components_hash(std::string_view path, PathStyle style) noexcept {
  PathParts parts = split_root(path, style);
  // Starts from the same drive and root that path_components_equal compares, so equal paths start
  // from the same seed.
  std::size_t h = static_cast<std::size_t>(parts.drive) * 2 + (parts.rooted ? 1 : 0);
  ComponentCursor cursor(parts.rest, style);
  while (auto component = cursor.next()) {
    // Mixing per component keeps "ab/c" and "a/bc" apart.
    h ^= std::hash<std::string_view>{}(*component) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  }
  return h;
}

std::optional<std::string_view> final_path_component(std::string_view path,
                                                     PathStyle style) noexcept {
  ComponentCursor cursor(split_root(path, style).rest, style);
  std::optional<std::string_view> last;
  while (auto component = cursor.next()) last = component;
  // For example, "a/b/." gives "b", while "a/..", "/" and "C:" give nothing.
  if (!last || *last == "..") return std::nullopt;
  return last;
}

}  // namespace qv::shell
