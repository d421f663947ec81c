#pragma once
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qv::web::html {

// The memory of one parsed document: bump allocation from large chunks, nothing freed until the
// document goes, and then in one go. Freeing a tree node by node would cost a walk over it.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena();

  [[nodiscard]] void* allocate(std::size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (size > static_cast<std::size_t>(end_ - next_)) refill(size);
    void* p = next_;
    next_ += size;
    used_ += size;
    return p;
  }

  template <typename T, typename... Args>
  [[nodiscard]] T* make(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<T>, "the arena runs no destructors");
    return new (allocate(sizeof(T))) T{std::forward<Args>(args)...};
  }

  template <typename T>
  [[nodiscard]] T* make_array(std::size_t n) {
    static_assert(std::is_trivially_destructible_v<T>, "the arena runs no destructors");
    T* p = static_cast<T*>(allocate(sizeof(T) * n));
    for (std::size_t i = 0; i < n; ++i) new (p + i) T{};
    return p;
  }

  [[nodiscard]] std::string_view copy(std::string_view s) {
    if (s.empty()) return {};
    char* p = static_cast<char*>(allocate(s.size()));
    std::memcpy(p, s.data(), s.size());
    return {p, s.size()};
  }

  // Room for at least `capacity` bytes at `p`, which holds `size` bytes of a block of `old`
  // bytes from this arena. The last block of the chunk grows in place; any other moves to a
  // block of at least twice its size, so appending costs amortised constant time per byte.
  [[nodiscard]] char* grow(char* p, std::size_t size, std::size_t old, std::size_t& capacity);

  [[nodiscard]] std::size_t used() const { return used_; }

 private:
  static constexpr std::size_t kAlign = alignof(void*);

  void refill(std::size_t need);

  struct Chunk {
    void* base;
    std::size_t size;
  };
  std::vector<Chunk> chunks_;
  char* next_ = nullptr;
  char* end_ = nullptr;
  std::size_t used_ = 0;
};

}  // namespace qv::web::html
