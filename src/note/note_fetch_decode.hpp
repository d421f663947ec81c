#pragma once
#include <string>
#include <string_view>

#include "platform/web/utf8.hpp"

namespace qv::note {

// Decodes bytes as UTF-8, replacing each maximal subpart of an ill-formed sequence with U+FFFD
// (the practice the Unicode Standard recommends in its chapter on conformance, "U+FFFD
// Substitution of Maximal Subparts"). Well-formed input comes back byte for byte.
[[nodiscard]] inline std::string decode_utf8_lossy(std::string_view bytes) {
  return web::replace_invalid_utf8(bytes);
}

}  // namespace qv::note
