#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qv::web {

enum class SemVerError {
  Empty,             // no text at all
  BadCore,           // not three dot-separated numeric identifiers
  LeadingZero,       // a numeric identifier with a leading zero
  NumberTooLarge,    // a core number beyond 64 bits
  BadPreRelease,     // an empty or malformed pre-release identifier
  BadBuildMetadata,  // an empty or malformed build identifier
};

// A version by Semantic Versioning 2.0.0. Pre-release and build identifiers keep their text;
// numeric pre-release identifiers are recognised when versions are compared.
struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;
  std::vector<std::string> build;

  // Exact equality, build metadata included; precedence is compare_precedence().
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Parses the whole text as a version; nothing may precede or follow it.
[[nodiscard]] std::expected<SemVer, SemVerError> parse_semver(std::string_view text);

// Precedence order; build metadata takes no part, so two versions that differ only in it are
// equivalent.
[[nodiscard]] std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

// The canonical text: "major.minor.patch[-pre][+build]".
[[nodiscard]] std::string to_string(const SemVer& version);

}  // namespace qv::web
