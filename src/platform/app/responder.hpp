#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace qv::app {

// Answers one page call exactly once: resolve with JSON text, or reject with a JSON value.
// May be used from any thread; the bridge hands the answer to its own loop. Later answers
// after the first are dropped, so a call can never be answered twice.
class Responder {
 public:
  using ResolveFn = std::function<void(std::string json_text)>;
  using RejectFn = std::function<void(nlohmann::json value)>;

  Responder(ResolveFn resolve, RejectFn reject)
      : resolve_(std::move(resolve)), reject_(std::move(reject)) {}

  void resolve(std::string json_text) {
    if (!answered_.exchange(true)) resolve_(std::move(json_text));
  }
  void reject(nlohmann::json value) {
    if (!answered_.exchange(true)) reject_(std::move(value));
  }
  // Rejects with a plain text value, the form every error of the program takes.
  void reject_text(std::string text) { reject(nlohmann::json(std::move(text))); }
  [[nodiscard]] bool answered() const { return answered_.load(); }

 private:
  ResolveFn resolve_;
  RejectFn reject_;
  std::atomic<bool> answered_{false};
};

using ResponderPtr = std::shared_ptr<Responder>;

}  // namespace qv::app
