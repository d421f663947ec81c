#pragma once
#include <string_view>

namespace qv::net {

// The public root certificate authorities the program trusts, as PEM text. They are taken from
// the build machine's Debian bundle when the program is compiled, so the running program never
// reads a certificate store.
[[nodiscard]] std::string_view builtin_trusted_roots_pem();

}  // namespace qv::net
