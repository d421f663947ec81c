#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace qv::web {

// Appends `text` as a JSON string (RFC 8259, section 7), quotes included: quotation mark, reverse
// solidus and control characters escaped, other text copied. Bytes that are not UTF-8 cannot
// stand in JSON text: each maximal subpart of an ill-formed sequence becomes one U+FFFD, as in
// replace_invalid_utf8 and the web view's own UTF-8 decoder.
void append_json_string(std::string& out, std::string_view text);

// The exact length append_json_string adds for `text`.
[[nodiscard]] std::size_t json_string_size(std::string_view text) noexcept;

}  // namespace qv::web
