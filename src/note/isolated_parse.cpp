#include "note/isolated_parse.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "note/note_page.hpp"

namespace qv::note {
namespace {

// The child's answer on the pipe: one kind byte, then the text, then end of file.
constexpr char kNoteJson = '+';
constexpr char kErrorText = '-';

// Exit codes of the child besides 0; only "not 0" matters to the parent.
constexpr int kExitWriteFailed = 1;
constexpr int kExitParseThrew = 2;

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  [[nodiscard]] int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Owns a forked child until it has been waited for. Whatever way the parent leaves (an answer,
// the time limit, an exception, or unwinding when the thread is cancelled), the destructor kills
// and reaps a child that nobody waited for, so no zombie and no runaway parse outlives the call.
class ChildProcess {
 public:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() {
    if (!reaped_) kill_and_wait();
  }

  // The wait status, or nothing when the child cannot be waited for (somebody else reaped it).
  // Marked reaped only once waitpid has returned: when a cancellation of the thread interrupts the
  // wait, the destructor still reaps the child.
  [[nodiscard]] std::optional<int> wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
      if (errno == EINTR) continue;
      reaped_ = true;
      return std::nullopt;
    }
    reaped_ = true;
    return status;
  }

  std::optional<int> kill_and_wait() {
    ::kill(pid_, SIGKILL);
    return wait();
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Everything from here to _exit runs in the child of a process that may have other threads. glibc
// keeps malloc usable after fork, and the parse touches nothing else of the parent's: no stdio, no
// locks of ours, no destructors of the parent's objects (hence _exit, never return or exit).
[[noreturn]] void run_child(int out_fd, std::string_view source_url, std::string_view page,
                            std::chrono::seconds cpu_time) {
  // The soft limit sends SIGXCPU, which ends the process unless the program set it aside; the
  // hard limit a second later sends SIGKILL, which nothing sets aside.
  ::signal(SIGXCPU, SIG_DFL);
  rlimit cpu{};
  if (::getrlimit(RLIMIT_CPU, &cpu) == 0) {
    const auto wanted =
        static_cast<rlim_t>(std::max<std::chrono::seconds::rep>(cpu_time.count(), 1));
    cpu.rlim_cur = std::min(wanted, cpu.rlim_max);
    cpu.rlim_max = std::min(wanted + 1, cpu.rlim_max);
    ::setrlimit(RLIMIT_CPU, &cpu);
  }
  // A crash of the parser is an answer here, not a fault to debug: writing a core of a copy of the
  // whole client would only hold up the answer and keep the page's contents on disk.
  const rlimit no_core{0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  // The parent sees end of file only once every copy of the pipe's write end is closed. Another
  // parse forked at the same moment holds a copy of ours, and we of its; dropping every inherited
  // descriptor but stdio at once keeps each parent's end of file tied to its own child.
  const auto fd = static_cast<unsigned>(out_fd);
  if (fd > 3) ::close_range(3, fd - 1, 0);
  ::close_range(fd + 1, UINT_MAX, 0);

  int code = 0;
  try {
    auto note = parse_note_html(source_url, page);
    const bool written = note ? write_all(out_fd, std::string_view(&kNoteJson, 1)) &&
                                    write_all(out_fd, serialize_extracted_note(std::move(*note)))
                              : write_all(out_fd, std::string_view(&kErrorText, 1)) &&
                                    write_all(out_fd, note.error());
    code = written ? 0 : kExitWriteFailed;
  } catch (...) {
    code = kExitParseThrew;
  }
  ::_exit(code);
}

enum class ReadEnd { end_of_file, deadline, failed };

// Reads the pipe into `out` until end of file, giving up at `deadline`.
ReadEnd read_until_eof(int fd, std::string& out, std::chrono::steady_clock::time_point deadline) {
  char buffer[65536];
  for (;;) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return ReadEnd::deadline;
    pollfd p{fd, POLLIN, 0};
    const int ready =
        ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT_MAX)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return ReadEnd::failed;
    }
    if (ready == 0) continue;  // the deadline is checked at the top
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return ReadEnd::end_of_file;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return ReadEnd::failed;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

IsolatedParse run_isolated_parse(std::string_view source_url, std::string_view page,
                                 const IsolatedParseLimits& limits) {
  IsolatedParse result{ParseEnd::not_started, 0,
                       std::unexpected(std::string(ERR_NOTE_NOT_RECOGNIZED))};
  // Close-on-exec, so that a program another thread starts meanwhile does not keep our pipe open.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return result;
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + limits.wall_time;

  const pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) run_child(write_end.get(), source_url, page, limits.cpu_time);
  ChildProcess child(pid);
  write_end.reset();

  std::string message;
  const ReadEnd read = read_until_eof(read_end.get(), message, deadline);
  const std::optional<int> status =
      read == ReadEnd::end_of_file ? child.wait() : child.kill_and_wait();
  if (read == ReadEnd::deadline) {
    result.end = ParseEnd::timed_out;
    return result;
  }
  result.end = ParseEnd::crashed;
  if (!status || read != ReadEnd::end_of_file) return result;
  if (WIFSIGNALED(*status)) {
    result.signal = WTERMSIG(*status);
    return result;
  }
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0 || message.empty()) return result;
  const char kind = message.front();
  if (kind != kNoteJson && kind != kErrorText) return result;
  message.erase(0, 1);
  result.end = ParseEnd::answered;
  if (kind == kNoteJson)
    result.answer = std::move(message);
  else
    result.answer = std::unexpected(std::move(message));
  return result;
}

std::expected<std::string, std::string> parse_note_html_isolated(
    std::string_view source_url, std::string_view page, const IsolatedParseLimits& limits) {
  return run_isolated_parse(source_url, page, limits).answer;
}

}  // namespace qv::note
