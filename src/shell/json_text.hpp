#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qv::shell {

// Appends `text` as a JSON string, quotes included: '"', '\' and control characters escaped,
// every other byte copied. The caller passes UTF-8.
void append_json_string(std::string& out, std::string_view text);

// The length append_json_string adds for `text`.
[[nodiscard]] std::size_t json_string_size(std::string_view text) noexcept;

}  // namespace qv::shell
