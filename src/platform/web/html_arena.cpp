#include "platform/web/html_arena.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace qv::web::html {
namespace {

constexpr std::size_t kHugePage = 2 * 1024 * 1024;
constexpr std::size_t kFirstChunk = 64 * 1024;

// Large chunks are mapped 2 MiB-aligned and marked for transparent huge pages: a 3 MiB page
// makes the parser touch several times that, and taken in 4 KiB pages that is thousands of page
// faults per parse.
void* map_chunk(std::size_t size) {
  if (size < kHugePage) {
    // Small documents stay on the heap, whose memory is usually warm already.
    void* p = std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  // Map one huge page more than asked and cut the ends so the chunk starts on a boundary.
  const std::size_t span = size + kHugePage;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  const std::size_t tail = start + span - (aligned + size);
  if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* base = reinterpret_cast<void*>(aligned);
  madvise(base, size, MADV_HUGEPAGE);  // advice only: without it the chunk still works
  return base;
}

}  // namespace

Arena::~Arena() {
  for (const Chunk& c : chunks_) {
    if (c.size < kHugePage) {
      std::free(c.base);
    } else {
      munmap(c.base, c.size);
    }
  }
}

void Arena::refill(std::size_t need) {
  // A small first chunk for small documents; after that, whole huge pages, growing with what
  // the parse has taken so far so that a big page needs few chunks.
  std::size_t size = kFirstChunk;
  if (!chunks_.empty() || need > kFirstChunk) {
    size = std::max({need, kHugePage, used_ / 2});
    size = (size + kHugePage - 1) & ~(kHugePage - 1);
  }
  void* base = map_chunk(size);
  chunks_.push_back({base, size});
  next_ = static_cast<char*>(base);
  end_ = next_ + size;
}

char* Arena::grow(char* p, std::size_t size, std::size_t old, std::size_t& capacity) {
  const std::size_t old_rounded = (old + kAlign - 1) & ~(kAlign - 1);
  if (p != nullptr && p + old_rounded == next_) {
    const std::size_t extra = ((capacity - old) + kAlign - 1) & ~(kAlign - 1);
    if (extra <= static_cast<std::size_t>(end_ - next_)) {
      next_ += extra;
      used_ += extra;
      capacity = old_rounded + extra;
      return p;
    }
  }
  capacity = std::max(capacity, old * 2);
  char* fresh = static_cast<char*>(allocate(capacity));
  if (size > 0) std::memcpy(fresh, p, size);
  return fresh;
}

}  // namespace qv::web::html
