#pragma once
// Replaces the global operator new of the one test program that includes this header, so a test
// can make allocations fail the way they do when memory runs out. Include it in one file only.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// GCC 12 pairs the replaced operators below with the library's inlined allocations and warns
// about a mismatch that cannot happen: both sides are the ones defined here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Allocations of at least this many bytes throw std::bad_alloc; 0 fails every allocation.
inline std::atomic<std::size_t> fail_allocations_from{SIZE_MAX};

void* operator new(std::size_t size) {
  if (size >= fail_allocations_from.load(std::memory_order_relaxed)) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
