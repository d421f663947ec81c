#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace qv::web {

// Unicode ToASCII of UTS 46 with the options that the URL Standard's domain parser passes when
// it is not strict: CheckHyphens, UseSTD3ASCIIRules, VerifyDnsLength, Transitional_Processing
// and IgnoreInvalidPunycode false; CheckBidi and CheckJoiners true. `domain` is well-formed
// UTF-8 of any length and may hold any scalar value, U+0000 included. nullopt when processing
// records an error.
[[nodiscard]] std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace qv::web
