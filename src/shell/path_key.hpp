#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

namespace qv::shell {

// Which separators and prefixes a path text has. Windows treats "\" and "/" alike and compares
// the drive letter without case; on POSIX systems "\" and ":" are ordinary file-name bytes, so
// treating them specially there would make two different files one key.
enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// Paths are equal when they name the same components: repeated separators, a trailing separator
// and "." components make no difference; the drive letter is compared without case; every other
// component byte for byte. A leading separator (an absolute path) is part of the identity.
[[nodiscard]] bool path_components_equal(std::string_view a, std::string_view b,
                                         PathStyle style = kNativePathStyle) noexcept;

// A hash consistent with path_components_equal.
[[nodiscard]] std::size_t path_components_hash(std::string_view path,
                                               PathStyle style = kNativePathStyle) noexcept;

// The last normal component of a path, or nothing when the path ends in "..", is a root, a drive
// or empty. Trailing separators and "." components are skipped.
[[nodiscard]] std::optional<std::string_view> final_path_component(
    std::string_view path, PathStyle style = kNativePathStyle) noexcept;

}  // namespace qv::shell
