#pragma once
#include <string_view>

namespace qv::app {

// Owns one POSIX file descriptor and closes it when it goes. Negative means none.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  [[nodiscard]] int get() const noexcept { return fd_; }
  [[nodiscard]] bool valid() const noexcept { return fd_ >= 0; }
  [[nodiscard]] int release() noexcept;

  // Closes now, for callers that must know whether buffered data reached the file: false when
  // close(2) reports an error. Closing nothing succeeds.
  bool close() noexcept;

 private:
  int fd_ = -1;
};

// Writes all of `data`, going on after short writes and EINTR; false on any other failure.
[[nodiscard]] bool write_all(int fd, std::string_view data) noexcept;

}  // namespace qv::app
