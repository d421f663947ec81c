#include "platform/bridge/page_call.hpp"

namespace qv::bridge {

std::optional<PageCall> read_page_call(std::string_view text) {
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return std::nullopt;
  auto command = message.find("command");
  if (command == message.end() || !command->is_string()) return std::nullopt;
  auto args = message.find("args");
  return PageCall{command->get<std::string>(),
                  args == message.end() ? nlohmann::json::object() : std::move(*args)};
}

}  // namespace qv::bridge
