/*
 * Flushes every C output stream, then ends the process without exit handlers or static
 * destructors.
 */
#include "platform/app/end_process.hpp"

#include <cstdio>
#include <cstdlib>

namespace qv::app {

void end_process(int code) noexcept {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace qv::app
