#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/app/command_request.hpp"

namespace qv::bridge {

// The shell's core "event" module for one web view: the page subscribes with listen and
// unlisten, and emit / emit_to reach the page's listeners. Subscriptions belong to the page that
// made them and are dropped when the web view commits another page.
class EventModule {
 public:
  // Hands one event, as JSON text, to the page.
  using Deliver = std::function<void(std::string event_json)>;

  EventModule(std::string label, Deliver deliver)
      : label_(std::move(label)), deliver_(std::move(deliver)) {}

  // Answers "plugin:event|<command>"; false when the module has no such command.
  bool handle(std::string_view command, app::CommandRequest& request);

  // Sends an event of the shell to every listener of that name.
  void emit(std::string_view event, const nlohmann::json& payload);

  // Forgets every subscription (the page that made them is gone).
  void clear() { listeners_.clear(); }

 private:
  struct Listener {
    std::string event;
    std::int64_t handler = 0;
  };

  void listen(app::CommandRequest& request);
  void unlisten(app::CommandRequest& request);
  void emit_from_page(app::CommandRequest& request, bool to_target);
  [[nodiscard]] bool targets_this_view(const nlohmann::json& target) const;

  std::string label_;
  Deliver deliver_;
  std::map<std::uint64_t, Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace qv::bridge
