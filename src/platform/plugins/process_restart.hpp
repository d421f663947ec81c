#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace qv::plugins {

// The processes whose parent is this process, as the kernel lists them now.
[[nodiscard]] std::vector<pid_t> child_processes();

// Reaps every child process: those that end within `grace` on their own, then the rest after
// SIGKILL. A child that another waiter reaps first counts as ended.
void reap_child_processes(std::chrono::milliseconds grace);

// Marks every descriptor above standard input, output and error close-on-exec, so that a new
// program image starts with the standard three only.
void close_on_exec_above_standard_streams();

// Replaces this process with a fresh copy of the program, with the same arguments. Returns only
// when the new image could not be started, with the system's reason.
[[nodiscard]] std::string exec_fresh_image();

}  // namespace qv::plugins
