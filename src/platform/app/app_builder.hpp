#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/app/command_request.hpp"
#include "platform/app/managed_state.hpp"
#include "platform/app/plugin.hpp"
#include "platform/app/window_event.hpp"

namespace qv::app {

// Takes a page call that passed the grant check and is not addressed to a plug-in. Returns true
// when it handled (and so will answer) the call.
using CommandHandler = std::function<bool(CommandRequest)>;

// Collects what the program registers before the shell is built. Nothing here opens a window or
// starts a thread; a backend's build turns it into a running application.
class AppBuilder {
 public:
  AppBuilder() : state_(std::make_shared<ManagedState>()) {}

  template <class T>
  AppBuilder& manage(std::shared_ptr<T> value) {
    state_->manage(std::move(value));
    return *this;
  }
  AppBuilder& on_window_event(WindowEventListener listener) {
    listeners_.push_back(std::move(listener));
    return *this;
  }
  AppBuilder& plugin(std::unique_ptr<Plugin> plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
  }
  // The default handler answers no command.
  AppBuilder& invoke_handler(CommandHandler handler) {
    handler_ = std::move(handler);
    return *this;
  }

  [[nodiscard]] const std::shared_ptr<ManagedState>& state() const { return state_; }
  [[nodiscard]] std::vector<WindowEventListener>& listeners() { return listeners_; }
  [[nodiscard]] std::vector<std::unique_ptr<Plugin>>& plugins() { return plugins_; }
  [[nodiscard]] CommandHandler& handler() { return handler_; }

 private:
  std::shared_ptr<ManagedState> state_;
  std::vector<WindowEventListener> listeners_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  CommandHandler handler_ = [](CommandRequest) { return false; };
};

// A built application: run() owns the calling thread until the event loop ends, then ends the
// process with the loop's exit code.
class App {
 public:
  virtual ~App() = default;
  [[noreturn]] virtual void run() = 0;
};

}  // namespace qv::app
