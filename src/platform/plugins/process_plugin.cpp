#include "platform/plugins/process_plugin.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace qv::plugins {
namespace {

// The running program's own arguments, as the kernel recorded them.
std::vector<std::string> own_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      args.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  return args;
}

class ProcessPlugin final : public app::Plugin {
 public:
  std::string_view name() const override { return "process"; }

  bool handle(std::string_view command, app::CommandRequest& request) override {
    if (command == "restart") {
      auto args = own_arguments();
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv("/proc/self/exe", argv.data());
      // Only reached when the new image could not be started.
      request.responder->reject_text(std::string("failed to restart: ") + std::strerror(errno));
      return true;
    }
    if (command == "exit") {
      auto code = request.args.find("code");
      std::exit(code != request.args.end() && code->is_number_integer() ? code->get<int>() : 0);
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<app::Plugin> make_process_plugin() {
  return std::make_unique<ProcessPlugin>();
}

}  // namespace qv::plugins
