#include "platform/web/json_nesting.hpp"

#include <cstring>

namespace qv::web {

namespace {

// The end of the string whose opening quote is just before `from`: the index of its closing
// quote, or `text.size()` when it never closes. A quote preceded by an odd run of backslashes is
// escaped; memchr finds the candidates, so string contents cost little more than a copy.
std::size_t string_end(std::string_view text, std::size_t from) noexcept {
  const char* const begin = text.data();
  for (std::size_t at = from; at < text.size(); ++at) {
    const void* quote = std::memchr(begin + at, '"', text.size() - at);
    if (!quote) return text.size();
    at = static_cast<std::size_t>(static_cast<const char*>(quote) - begin);
    std::size_t backslashes = 0;
    while (at - backslashes > from && begin[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at;
  }
  return text.size();
}

}  // namespace

bool json_nests_deeper_than(std::string_view text, std::size_t max_depth) noexcept {
  std::size_t depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
      case '[':
      case '{':
        if (++depth > max_depth) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      case '"':
        i = string_end(text, i + 1);
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace qv::web
