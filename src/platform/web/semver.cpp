#include "platform/web/semver.hpp"

#include <algorithm>
#include <limits>

namespace qv::web {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// "Identifiers MUST comprise only ASCII alphanumerics and hyphens [0-9A-Za-z-]."
bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

bool all_digits(std::string_view s) {
  return std::ranges::all_of(s, is_digit);
}

// "A normal version number MUST take the form X.Y.Z where X, Y, and Z are non-negative
// integers, and MUST NOT contain leading zeroes."
std::expected<std::uint64_t, SemVerError> parse_core_number(std::string_view s) {
  if (s.empty() || !all_digits(s)) return std::unexpected(SemVerError::BadCore);
  if (s.size() > 1 && s.front() == '0') return std::unexpected(SemVerError::LeadingZero);
  std::uint64_t value = 0;
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : s) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (kMax - digit) / 10) return std::unexpected(SemVerError::NumberTooLarge);
    value = value * 10 + digit;
  }
  return value;
}

// Splits a dot-separated series; "Identifiers MUST NOT be empty" (checked by the caller).
std::vector<std::string> split_dots(std::string_view s) {
  std::vector<std::string> parts;
  for (;;) {
    const auto dot = s.find('.');
    parts.emplace_back(s.substr(0, dot));
    if (dot == std::string_view::npos) return parts;
    s.remove_prefix(dot + 1);
  }
}

bool valid_identifier(std::string_view id) {
  return !id.empty() && std::ranges::all_of(id, is_identifier_char);
}

// Numeric identifiers compare by value; without leading zeroes, the shorter one is smaller and
// equal lengths compare digit by digit, so identifiers of any length compare correctly.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() <=> b.size();
  return a.compare(b) <=> 0;
}

}  // namespace

std::expected<SemVer, SemVerError> parse_semver(std::string_view text) {
  if (text.empty()) return std::unexpected(SemVerError::Empty);
  SemVer version;

  // "Build metadata MAY be denoted by appending a plus sign and a series of dot separated
  // identifiers immediately following the patch or pre-release version. Identifiers MUST comprise
  // only ASCII alphanumerics and hyphens [0-9A-Za-z-]. Identifiers MUST NOT be empty."
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    version.build = split_dots(text.substr(plus + 1));
    if (!std::ranges::all_of(version.build, valid_identifier)) {
      return std::unexpected(SemVerError::BadBuildMetadata);
    }
    text = text.substr(0, plus);
  }

  // "A pre-release version MAY be denoted by appending a hyphen and a series of dot separated
  // identifiers immediately following the patch version. [...] Identifiers MUST NOT be empty.
  // Numeric identifiers MUST NOT include leading zeroes." The core holds no hyphen, so the first
  // one starts the pre-release.
  if (const auto hyphen = text.find('-'); hyphen != std::string_view::npos) {
    version.pre_release = split_dots(text.substr(hyphen + 1));
    for (const auto& id : version.pre_release) {
      if (!valid_identifier(id)) return std::unexpected(SemVerError::BadPreRelease);
      if (all_digits(id) && id.size() > 1 && id.front() == '0') {
        return std::unexpected(SemVerError::LeadingZero);
      }
    }
    text = text.substr(0, hyphen);
  }

  const auto core = split_dots(text);
  if (core.size() != 3) return std::unexpected(SemVerError::BadCore);
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = parse_core_number(core[i]);
    if (!number) return std::unexpected(number.error());
    *fields[i] = *number;
  }
  return version;
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
  // "Major, minor, and patch versions are always compared numerically."
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;

  // "When major, minor, and patch are equal, a pre-release version has lower precedence than a
  // normal version."
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() <=> b.pre_release.empty();
  }

  // "Precedence for two pre-release versions with the same major, minor, and patch version MUST
  // be determined by comparing each dot separated identifier from left to right until a
  // difference is found as follows:"
  const auto n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    const std::string_view x = a.pre_release[i];
    const std::string_view y = b.pre_release[i];
    const bool x_numeric = all_digits(x);
    const bool y_numeric = all_digits(y);
    std::strong_ordering c = std::strong_ordering::equal;
    if (x_numeric && y_numeric) {
      // "Identifiers consisting of only digits are compared numerically."
      c = compare_numeric(x, y);
    } else if (x_numeric != y_numeric) {
      // "Numeric identifiers always have lower precedence than non-numeric identifiers."
      c = x_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      // "Identifiers with letters or hyphens are compared lexically in ASCII sort order."
      c = x.compare(y) <=> 0;
    }
    if (c != 0) return c;
  }
  // "A larger set of pre-release fields has a higher precedence than a smaller set, if all of the
  // preceding identifiers are equal."
  return a.pre_release.size() <=> b.pre_release.size();
}

std::string to_string(const SemVer& version) {
  std::string out = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                    std::to_string(version.patch);
  const auto append = [&out](char lead, const std::vector<std::string>& ids) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
      out += i == 0 ? lead : '.';
      out += ids[i];
    }
  };
  append('-', version.pre_release);
  append('+', version.build);
  return out;
}

}  // namespace qv::web
