#pragma once
#include <cstring>
#include <map>
#include <string>
#include <string_view>

namespace qv::acl {

// Orders keys by their bytes read as unsigned values, shorter prefix first. Spelled out rather
// than left to char comparison so that the order does not hang on the signedness of char.
struct ByteLess {
  using is_transparent = void;
  [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const noexcept {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    const int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);  // memcmp compares unsigned
    return c != 0 ? c < 0 : a.size() < b.size();
  }
};

// A map keyed by text in byte order; lookups by string_view need no copy.
template <class T>
using ByteMap = std::map<std::string, T, ByteLess>;

}  // namespace qv::acl
