#pragma once
#include <map>
#include <string>
#include <string_view>

namespace qv::acl {

// Orders keys by their bytes read as unsigned values, shorter prefix first. Spelled out rather
// than left to char comparison so that the order does not hang on the signedness of char.
struct ByteLess {
  using is_transparent = void;
  [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const noexcept {
    // Keys are short and mostly differ early; an inline loop beats a call to memcmp here.
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      if (x != y) return x < y;
    }
    return a.size() < b.size();
  }
};

// A map keyed by text in byte order; lookups by string_view need no copy.
template <class T>
using ByteMap = std::map<std::string, T, ByteLess>;

}  // namespace qv::acl
