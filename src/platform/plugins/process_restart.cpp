/*
 * Supports restarting the program in place, reading everything from the kernel's /proc view. It
 * finds this process's children by scanning /proc/<pid>/stat, and it reaps them by waiting out a
 * grace period and then sending SIGKILL. It marks every descriptor above 2 close-on-exec, and it
 * execs /proc/self/exe with the arguments from /proc/self/cmdline. The functions share no state;
 * each one reads /proc afresh when called.
 */
#include "platform/plugins/process_restart.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace qv::plugins {
namespace {

// The parent of a process, from /proc/<pid>/stat: the fourth field, after the name in
// parentheses (which may itself hold spaces and parentheses, hence the last ')').
pid_t parent_of(const char* pid) {
  std::ifstream in(std::string("/proc/") + pid + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto name_end = stat.rfind(')');
  // A missing or truncated stat file, including the empty text a failed open leaves, returns 0
  // here.
  if (name_end == std::string::npos || name_end + 4 >= stat.size()) return 0;
  const char* fields = stat.data() + name_end + 4;  // past ") S "
  pid_t parent = 0;
  // If no digits parse, parent stays 0 and the process is treated as no child of this one.
  std::from_chars(fields, stat.data() + stat.size(), parent);
  return parent;
}

bool is_number(const char* text) {
  if (!*text) return false;
  for (; *text; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

// True once the child has ended and is reaped, by this call or by another waiter.
bool reaped(pid_t child) {
  int status = 0;
  const pid_t r = ::waitpid(child, &status, WNOHANG);
  // ECHILD means the pid is no longer this process's child to wait on, so it counts as ended; 0
  // (still running) and other errors keep it listed.
  return r == child || (r < 0 && errno == ECHILD);
}

// The running program's own arguments, as the kernel recorded them.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // Each argument ends in a NUL, so a trailing piece without one is dropped; e.g. "app\0-v\0"
  // gives {"app", "-v"}.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

}  // namespace

std::vector<pid_t> child_processes() {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (!proc) return children;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc)) {
    // Entries such as "self" fail is_number; a process that exits mid-scan reads as parent 0 and
    // is skipped.
    if (!is_number(entry->d_name) || parent_of(entry->d_name) != self) continue;
    pid_t pid = 0;
    std::from_chars(entry->d_name, entry->d_name + std::strlen(entry->d_name), pid);
    children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

void reap_child_processes(std::chrono::milliseconds grace) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + grace;
  auto left = child_processes();
  for (;;) {
    // Each pass drops the children that have ended; with a zero grace, one pass still runs before
    // the SIGKILL step.
    std::erase_if(left, reaped);
    if (left.empty() || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (const pid_t child : left) {
    ::kill(child, SIGKILL);
    // Blocks until the killed child is reaped, retrying only when a signal interrupts; any other
    // error, such as ECHILD, ends the loop.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
}

void close_on_exec_above_standard_streams() {
#ifdef CLOSE_RANGE_CLOEXEC
  // One call flags descriptors 3 and up; if it fails, the /proc scan below does the same work.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
#endif
  // Kernels before 5.11: flag each open descriptor.
  DIR* fds = ::opendir("/proc/self/fd");
  if (!fds) return;
  const int own = ::dirfd(fds);
  while (const dirent* entry = ::readdir(fds)) {
    if (!is_number(entry->d_name)) continue;
    int fd = -1;
    std::from_chars(entry->d_name, entry->d_name + std::strlen(entry->d_name), fd);
    // The directory's own descriptor is skipped because closedir closes it.
    if (fd <= 2 || fd == own) continue;
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
  }
  ::closedir(fds);
}

std::string exec_fresh_image() {
  auto args = own_arguments();
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay alive until execv.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv("/proc/self/exe", argv.data());
  // execv returns only on failure, with errno set.
  return std::strerror(errno);
}

}  // namespace qv::plugins
