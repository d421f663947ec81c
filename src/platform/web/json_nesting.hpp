#pragma once
#include <cstddef>
#include <string_view>

namespace qv::web {

// The deepest nesting of arrays and objects accepted in a JSON text that comes from outside (a
// page's call arguments, a server's answer). The JSON library copies and destroys values
// recursively, so a text nested tens of thousands deep would exhaust the stack; nothing we accept
// legitimately comes near this bound.
inline constexpr std::size_t kMaxJsonNesting = 512;

// Whether `text` opens more than `max_depth` arrays and objects inside one another ("[]" is depth
// 1). One linear pass with no allocation; it does not validate the JSON: brackets inside strings
// (escapes included) are skipped, a stray closing bracket is ignored, and an unterminated string
// ends the scan.
[[nodiscard]] bool json_nests_deeper_than(std::string_view text, std::size_t max_depth) noexcept;

}  // namespace qv::web
