#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace qv::fuzz {

[[nodiscard]] inline std::string_view as_text(const std::uint8_t* data, std::size_t size) noexcept {
  return {reinterpret_cast<const char*>(data), size};
}

// A broken property must stop the fuzzer with an artifact, whatever NDEBUG says.
[[noreturn]] inline void property_failed(const char* what, const char* file, int line) noexcept {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

}  // namespace qv::fuzz

#define QV_FUZZ_CHECK(cond) \
  ((cond) ? static_cast<void>(0) : ::qv::fuzz::property_failed(#cond, __FILE__, __LINE__))
