#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The HTML standard's table of named character references ("13.5 Named character references").
namespace qv::web::html {

struct NamedReference {
  std::string_view name;        // without the "&"; with its ";" where the table has one
  std::string_view characters;  // the one or two code points it stands for, as UTF-8
};

// Sorted by name, byte-wise, so a name's prefixes come before it.
extern const std::span<const NamedReference> kNamedReferences;

// The names that start with the ASCII character c are kNamedReferences[kNamedReferenceStarts[c]]
// up to kNamedReferences[kNamedReferenceStarts[c + 1]].
extern const std::array<std::uint16_t, 129> kNamedReferenceStarts;

}  // namespace qv::web::html
