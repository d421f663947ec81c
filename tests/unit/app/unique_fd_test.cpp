#include "platform/app/unique_fd.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

namespace {

bool is_open(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesOnceWhenItGoesOrIsReplaced) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  {
    qv::app::UniqueFd read_end(fds[0]);
    qv::app::UniqueFd write_end(fds[1]);
    qv::app::UniqueFd moved = std::move(write_end);
    EXPECT_FALSE(write_end.valid());
    EXPECT_EQ(moved.get(), fds[1]);
    moved = std::move(read_end);  // the write end goes now
    EXPECT_FALSE(is_open(fds[1]));
    EXPECT_TRUE(is_open(fds[0]));
    EXPECT_TRUE(moved.close());
    EXPECT_FALSE(is_open(fds[0]));
    EXPECT_TRUE(moved.close());  // nothing left to close
  }
}

// A pipe takes 64 KiB at a time, so a larger text arrives only through repeated short writes.
TEST(WriteAll, GoesOnAfterShortWritesAndFailsOnAClosedReader) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  qv::app::UniqueFd read_end(fds[0]);
  qv::app::UniqueFd write_end(fds[1]);
  std::string text(1 << 20, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7 + (i >> 11));

  std::string received;
  std::thread reader([&] {
    char chunk[4096];
    for (ssize_t n; (n = ::read(read_end.get(), chunk, sizeof chunk)) > 0;)
      received.append(chunk, static_cast<std::size_t>(n));
  });
  EXPECT_TRUE(qv::app::write_all(write_end.get(), text));
  ASSERT_TRUE(write_end.close());
  reader.join();
  EXPECT_EQ(received, text);

  ASSERT_EQ(::pipe(fds), 0);
  write_end = qv::app::UniqueFd(fds[1]);
  ::close(fds[0]);
  std::signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(qv::app::write_all(write_end.get(), "no one reads this"));
}

}  // namespace
