#pragma once
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/app/command_request.hpp"
#include "platform/app/managed_state.hpp"

namespace qv::app {

// What the shell offers its plug-ins while it is built. A backend derives from it to offer more
// (its windows, for a dialog's parent).
class PluginHost {
 public:
  virtual ~PluginHost() = default;
  // The shell's managed state: a plug-in registers the state its commands share here.
  [[nodiscard]] virtual ManagedState& state() = 0;
  // The running program's version, as its package information gives it.
  [[nodiscard]] virtual std::string package_version() const { return {}; }
  // Closes every window and ends the web engine, then runs `next` from the shell's loop, outside
  // any page call. Without windows, runs it at once.
  virtual void close_windows_then(std::function<void()> next) { next(); }
};

// A plug-in of the shell: answers page calls "plugin:<name>|<command>" that passed the grant check.
class Plugin {
 public:
  virtual ~Plugin() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  // Called once when the shell is built; settings is the configuration's entry for this plug-in,
  // or null when it has none.
  [[nodiscard]] virtual std::expected<void, std::string> setup(PluginHost& host,
                                                               const nlohmann::json& settings) {
    (void)host;
    (void)settings;
    return {};
  }
  // A script the shell adds to every page, or empty.
  [[nodiscard]] virtual std::string page_script() const { return {}; }
  // Takes the call and answers it through its responder; false when the plug-in has no such
  // command (the bridge then answers "Command ... not found").
  virtual bool handle(std::string_view command, CommandRequest& request) = 0;
};

}  // namespace qv::app
