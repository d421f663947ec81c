/*
 * Lets tests observe how a request is answered and on which thread. probe_request builds a request
 * whose responder writes the resolved text or the rejected value into a shared AnswerProbe under
 * its mutex, then wakes any waiter. wait blocks until either value is set or the time limit runs
 * out.
 */
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/app/command_request.hpp"

// Records how a request was answered, and on which thread, so tests can wait for async answers.
struct AnswerProbe {
  std::mutex mutex;
  std::condition_variable answered;
  std::optional<std::string> resolved;
  std::optional<nlohmann::json> rejected;
  std::thread::id thread;

  // Reads the fields without taking the mutex; wait calls it with the lock held.
  [[nodiscard]] bool done() const { return resolved || rejected; }

  // Returns false if no answer arrived within the limit. The predicate also covers an answer given
  // before wait starts and any spurious wakeup.
  bool wait(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(mutex);
    return answered.wait_for(lock, limit, [this] { return done(); });
  }
};

inline qv::app::CommandRequest probe_request(
    std::string command, nlohmann::json args, std::shared_ptr<AnswerProbe> probe,
    std::shared_ptr<const qv::app::ManagedState> state = {}) {
  qv::app::CommandRequest request;
  request.command = std::move(command);
  request.args = std::move(args);
  request.state = std::move(state);
  // Both callbacks hold the probe by shared_ptr, so it stays alive for an answer that comes late
  // from another thread.
  request.responder = std::make_shared<qv::app::Responder>(
      [probe](std::string text) {
        std::lock_guard lock(probe->mutex);
        probe->resolved = std::move(text);
        // Records the answering thread, so tests can tell an inline answer from one given by a
        // pool.
        probe->thread = std::this_thread::get_id();
        probe->answered.notify_all();
      },
      [probe](nlohmann::json value) {
        std::lock_guard lock(probe->mutex);
        probe->rejected = std::move(value);
        probe->thread = std::this_thread::get_id();
        probe->answered.notify_all();
      });
  return request;
}
