// A dropped file can change between the command's look at it and its read: swapped for a FIFO,
// for a larger file, or growing while it is read. This program replaces the C library's stat()
// and read() with pass-through versions that a test arms for one file, so that the change lands
// at exactly the moment a racing writer could hit, every time.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <utility>

#include "drop_folder.hpp"
#include "shell/read_dropped_image.hpp"

namespace {

// One file that a test watches: what to do after the command's stat() of its path, what to do
// at the first read() of the file it names, and how many bytes read() returned from that file.
struct Watch {
  std::mutex mutex;
  std::string stat_path;
  std::function<void()> after_stat;
  dev_t device = 0;
  ino_t inode = 0;
  std::function<void()> before_first_read;
  std::atomic<std::uint64_t> bytes_read{0};
};

std::atomic<Watch*> watched{nullptr};

template <class F>
F real(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool is_watched_file(int fd, const Watch& watch) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_dev == watch.device && info.st_ino == watch.inode;
}

}  // namespace

extern "C" int stat(const char* __restrict path, struct stat* __restrict buf) noexcept {
  static const auto next = real<int (*)(const char*, struct stat*)>("stat");
  const int result = next(path, buf);
  if (Watch* watch = watched.load()) {
    std::function<void()> action;
    {
      std::lock_guard lock(watch->mutex);
      if (watch->after_stat && watch->stat_path == path)
        action = std::exchange(watch->after_stat, {});
    }
    if (action) action();
  }
  return result;
}

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  static const auto next = real<ssize_t (*)(int, void*, size_t)>("read");
  Watch* watch = watched.load();
  if (!watch || watch->inode == 0 || !is_watched_file(fd, *watch)) return next(fd, buf, n);
  std::function<void()> action;
  {
    std::lock_guard lock(watch->mutex);
    action = std::exchange(watch->before_first_read, {});
  }
  if (action) action();
  const ssize_t got = next(fd, buf, n);
  if (got > 0) watch->bytes_read += static_cast<std::uint64_t>(got);
  return got;
}

namespace qv::shell {
namespace {

namespace fs = std::filesystem;

class DroppedFileChangesTest : public DropFolderTest {
 protected:
  void SetUp() override {
    DropFolderTest::SetUp();
    watched = &watch_;
  }
  void TearDown() override {
    watched = nullptr;
    DropFolderTest::TearDown();
  }

  fs::path png_file(const std::string& name, std::size_t size) const {
    std::string bytes = kPngSignature;
    bytes.resize(size, 'x');
    return write_file(name, bytes);
  }
  void drop(const fs::path& path) { DropFolderTest::drop(table_, path); }
  // Counts what read() returns from this file from here on.
  void watch_reads_of(const fs::path& path) {
    struct stat info {};
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    watch_.device = info.st_dev;
    watch_.inode = info.st_ino;
  }
  // Runs `change` right after the command's stat() of `path`, before it opens the path.
  void after_the_check_of(const fs::path& path, std::function<void()> change) {
    std::lock_guard lock(watch_.mutex);
    watch_.stat_path = path.native();
    watch_.after_stat = std::move(change);
  }

  Watch watch_;
  DropAuthorization table_;
};

TEST_F(DroppedFileChangesTest, AFifoSwappedInAfterTheCheckIsRefusedWithoutWaiting) {
  const fs::path image = png_file("photo.png", 64);
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  drop(image);
  after_the_check_of(image, [&] { fs::rename(fifo, image); });

  auto answer = std::async(std::launch::async,
                           [&] { return read_dropped_image_json(table_, image.native()); });
  // An open that waits for a writer never returns by itself: give it one, so that the test fails
  // instead of hanging.
  if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    const int writer = ::open(image.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << "opening the dropped path waited for a FIFO's writer";
  }
  EXPECT_EQ(answer.get(), std::unexpected(std::string(ERR_DROP_NOT_A_FILE)));
}

TEST_F(DroppedFileChangesTest, AFileSwappedForALargerOneAfterTheCheckIsRefusedUnread) {
  const fs::path image = png_file("photo.png", 64);
  const fs::path large = png_file("large.png", MAX_DROPPED_IMAGE_BYTES + 1);
  watch_reads_of(large);
  drop(image);
  after_the_check_of(image, [&] { fs::rename(large, image); });

  EXPECT_EQ(read_dropped_image_json(table_, image.native()),
            std::unexpected(std::string(ERR_DROP_TOO_LARGE)));
  EXPECT_EQ(watch_.bytes_read, 0u);
}

TEST_F(DroppedFileChangesTest, AFileThatGrowsPastTheLimitWhileReadIsReadOneBytePastIt) {
  const fs::path image = png_file("photo.png", 1 << 20);
  watch_reads_of(image);
  watch_.before_first_read = [&] {
    // Past the limit by far more than any chunk the reader might ask for at once.
    std::ofstream(image, std::ios::binary | std::ios::app)
        .write(std::string(MAX_DROPPED_IMAGE_BYTES, 'y').data(),
               static_cast<std::streamsize>(MAX_DROPPED_IMAGE_BYTES));
  };
  drop(image);

  EXPECT_EQ(read_dropped_image_json(table_, image.native()),
            std::unexpected(std::string(ERR_DROP_TOO_LARGE)));
  EXPECT_EQ(fs::file_size(image), MAX_DROPPED_IMAGE_BYTES + (1 << 20)) << "the file did grow";
  EXPECT_GT(watch_.bytes_read, MAX_DROPPED_IMAGE_BYTES) << "the growth was read";
  EXPECT_LE(watch_.bytes_read, MAX_DROPPED_IMAGE_BYTES + 1);
}

}  // namespace
}  // namespace qv::shell
