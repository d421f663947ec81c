#include "platform/app/async_runtime.hpp"

#include <new>
#include <thread>

namespace qv::app {

WorkerPool::~WorkerPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  ready_.notify_all();
  ended_.wait(lock, [this] { return threads_ == 0; });
}

void WorkerPool::spawn(std::function<void()> task) {
  std::unique_lock lock(mutex_);
  tasks_.push_back(std::move(task));
  if (idle_ >= tasks_.size()) {
    lock.unlock();
    ready_.notify_one();
    return;
  }
  // Started under the lock, so that a thread that cannot start takes its own task back out.
  try {
    std::thread([this] { work(); }).detach();
  } catch (...) {
    tasks_.pop_back();
    throw;
  }
  ++threads_;
}

std::size_t WorkerPool::threads() const {
  std::lock_guard lock(mutex_);
  return threads_;
}

void WorkerPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait_for(lock, idle_time_, [this] { return !tasks_.empty() || stopping_; });
    --idle_;
    // Idle for the whole wait, or the pool is going: this worker ends.
    if (tasks_.empty()) break;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    try {
      task();
    } catch (...) {
      // A task answers its own failures; what escapes it must not end the process.
    }
    task = nullptr;
    lock.lock();
  }
  --threads_;
  // The last touch of the pool: its destructor may run as soon as this thread has ended.
  std::notify_all_at_thread_exit(ended_, std::move(lock));
}

WorkerPool& shell_pool() {
  // Never destroyed: the process ends through the shell's loop while workers may still run.
  static auto* instance = new WorkerPool();
  return *instance;
}

void spawn(std::function<void()> task) {
  shell_pool().spawn(std::move(task));
}

void spawn_call(WorkerPool& pool, ResponderPtr responder, std::string out_of_memory_text,
                std::function<void()> task) {
  pool.spawn([responder = std::move(responder), text = std::move(out_of_memory_text),
              task = std::move(task)] {
    try {
      task();
    } catch (const std::bad_alloc&) {
      responder->reject_text(text);
    } catch (...) {
      responder->reject_text(std::string(kTaskFailedText));
    }
  });
}

void spawn_call(ResponderPtr responder, std::string out_of_memory_text,
                std::function<void()> task) {
  spawn_call(shell_pool(), std::move(responder), std::move(out_of_memory_text), std::move(task));
}

}  // namespace qv::app
