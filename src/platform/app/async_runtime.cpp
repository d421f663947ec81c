#include "platform/app/async_runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qv::app {
namespace {

class WorkerPool {
 public:
  void spawn(std::function<void()> task) {
    std::unique_lock lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ >= tasks_.size()) {
      lock.unlock();
      ready_.notify_one();
      return;
    }
    lock.unlock();
    // Detached: workers live as long as the process, which ends through the shell's loop.
    std::thread([this] { work(); }).detach();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return !tasks_.empty(); });
      --idle_;
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      task = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  std::size_t idle_ = 0;
};

// Never destroyed: detached workers may still be waiting on it while the process exits.
WorkerPool& pool() {
  static auto* instance = new WorkerPool();
  return *instance;
}

}  // namespace

void spawn(std::function<void()> task) {
  pool().spawn(std::move(task));
}

}  // namespace qv::app
