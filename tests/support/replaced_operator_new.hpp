#pragma once
// Replaces the global operator new of the one test program that includes this header, so that a
// test can make allocations fail the way they do when memory runs out, and can read the largest
// single allocation a step asked for. Include it in one file only.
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

// The largest size asked for since a test last reset it.
inline std::atomic<std::size_t> largest_allocation{0};

void* operator new(std::size_t size) {
  if (size >= fail_allocations_from.load(std::memory_order_relaxed)) throw std::bad_alloc();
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
