#include "platform/plugins/process_plugin.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/app/end_process.hpp"
#include "platform/plugins/process_restart.hpp"

namespace qv::plugins {
namespace {

// How long the web engine's helper processes get to end on their own once their windows are
// gone, before they are killed.
constexpr std::chrono::milliseconds kHelperExitGrace{3000};

// Starts the program afresh in this process. The windows and the web engine go first, and every
// helper process they started is reaped: the new image would never wait for them. No descriptor
// but the standard three reaches the new image.
[[noreturn]] void restart() {
  reap_child_processes(kHelperExitGrace);
  close_on_exec_above_standard_streams();
  const std::string reason = exec_fresh_image();
  // The windows are gone already, so there is no page left to answer: end here.
  std::fprintf(stderr, "failed to restart: %s\n", reason.c_str());
  app::end_process(EXIT_FAILURE);
}

class ProcessPlugin final : public app::Plugin {
 public:
  std::string_view name() const override { return "process"; }

  std::expected<void, std::string> setup(app::PluginHost& host, const nlohmann::json&) override {
    host_ = &host;
    return {};
  }

  bool handle(std::string_view command, app::CommandRequest& request) override {
    if (command == "restart") {
      if (!host_) {
        request.responder->reject_text("the process plug-in is not set up");
        return true;
      }
      // The call stays unanswered: the page that made it ends with this program image.
      host_->close_windows_then([held = request.responder] { restart(); });
      return true;
    }
    if (command == "exit") {
      auto code = request.args.find("code");
      app::end_process(code != request.args.end() && code->is_number_integer() ? code->get<int>()
                                                                               : 0);
    }
    return false;
  }

 private:
  app::PluginHost* host_ = nullptr;
};

}  // namespace

std::unique_ptr<app::Plugin> make_process_plugin() {
  return std::make_unique<ProcessPlugin>();
}

}  // namespace qv::plugins
