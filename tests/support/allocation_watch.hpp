#pragma once
// Replaces the global operator new of the one test program that includes this header, to record
// the largest single allocation: a test resets the record, runs a step and reads what it asked
// for at most. Include it in one file only.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

// GCC 12 pairs the replaced operators below with the library's inlined allocations and warns
// about a mismatch that cannot happen: both sides are the ones defined here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

inline std::atomic<std::size_t> largest_allocation{0};

void* operator new(std::size_t size) {
  std::size_t seen = largest_allocation.load(std::memory_order_relaxed);
  while (size > seen &&
         !largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
