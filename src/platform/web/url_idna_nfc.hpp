#pragma once
#include <string>
#include <string_view>

// Unicode Normalization Form C (UAX #15) over code points, with the tables of UTS 46 processing.
namespace qv::web::idna {

// Whether `text` may not be in NFC: the quick check of UAX #15, stricter in that any code point
// with a non-zero combining class answers yes. False means `text` is in NFC.
[[nodiscard]] bool may_need_nfc(std::u32string_view text) noexcept;

// Canonical decomposition, canonical ordering, canonical composition.
[[nodiscard]] std::u32string to_nfc(std::u32string_view text);

[[nodiscard]] bool is_nfc(std::u32string_view text);

}  // namespace qv::web::idna
