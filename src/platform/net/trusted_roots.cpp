#include "platform/net/trusted_roots.hpp"

// The assembler copies the bundle into read-only data at compile time; no generated source and
// no file access at run time.
asm(R"(
  .pushsection .rodata.qv_trusted_roots, "a"
  .balign 16
  .hidden qv_trusted_roots_begin
  .hidden qv_trusted_roots_end
qv_trusted_roots_begin:
  .incbin "/etc/ssl/certs/ca-certificates.crt"
qv_trusted_roots_end:
  .popsection
)");

extern "C" const char qv_trusted_roots_begin[];
extern "C" const char qv_trusted_roots_end[];

namespace qv::net {

std::string_view builtin_trusted_roots_pem() {
  return {qv_trusted_roots_begin,
          static_cast<std::size_t>(qv_trusted_roots_end - qv_trusted_roots_begin)};
}

}  // namespace qv::net
