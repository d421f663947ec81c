#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/app/responder.hpp"

namespace qv::app {

// How long a worker waits for its next task before it ends.
inline constexpr std::chrono::milliseconds kWorkerIdleTime{5000};

// The English text a call is rejected with when its task ends by an exception.
inline constexpr std::string_view kTaskFailedText = "the command ended with an unexpected error";

// A pool of worker threads. A task starts at once on an idle worker, or on a new one when every
// worker is busy: tasks are never queued behind one another and there is no limit on how many run
// side by side. A worker that has had nothing to do for `idle_time` ends, so a burst leaves no
// threads behind. A task that throws ends only itself; its worker goes on.
class WorkerPool {
 public:
  explicit WorkerPool(std::chrono::steady_clock::duration idle_time = kWorkerIdleTime)
      : idle_time_(idle_time) {}
  // Waits for the running tasks and the workers to end.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Throws std::system_error, and keeps nothing of the task, when a needed thread cannot start.
  void spawn(std::function<void()> task);

  // Workers alive now, busy or idle.
  [[nodiscard]] std::size_t threads() const;

 private:
  void work();

  const std::chrono::steady_clock::duration idle_time_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable ended_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
  std::size_t threads_ = 0;
  bool stopping_ = false;
};

// The shell's pool, for the whole life of the process.
[[nodiscard]] WorkerPool& shell_pool();

// Runs a task on the shell's pool.
void spawn(std::function<void()> task);

// Runs the task of one page call on `pool`. If the task throws, the call is rejected instead of
// the client ending: with `out_of_memory_text`, the command's own answer to exhausted memory, for
// std::bad_alloc, and with kTaskFailedText for anything else. An answer the task already gave
// stands.
void spawn_call(WorkerPool& pool, ResponderPtr responder, std::string out_of_memory_text,
                std::function<void()> task);
// The same on the shell's pool.
void spawn_call(ResponderPtr responder, std::string out_of_memory_text, std::function<void()> task);

}  // namespace qv::app
