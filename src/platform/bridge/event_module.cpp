/*
 * Keeps the listeners a page registers through "listen" and "unlisten", and sends events to them
 * as JSON messages through the deliver callback. Page "emit" and "emit_to" calls go out through
 * the same emit as the shell's own events. Every branch of the four commands answers through the
 * request's responder.
 */
#include "platform/bridge/event_module.hpp"

#include <expected>

namespace qv::bridge {
namespace {

// An absent key, a null value and non-object args all give the missing-argument text; any
// non-integer, a float included, gives the type text.
std::expected<std::int64_t, std::string> integer_argument(const app::CommandRequest& request,
                                                          std::string_view key) {
  const auto& args = request.args;
  auto it = args.is_object() ? args.find(key) : args.end();
  if (!args.is_object() || it == args.end() || it->is_null())
    return std::unexpected(app::missing_argument_text(request.command, key));
  if (!it->is_number_integer())
    return std::unexpected(app::argument_type_text(request.command, key, "an integer"));
  return it->get<std::int64_t>();
}

nlohmann::json payload_argument(const app::CommandRequest& request) {
  if (!request.args.is_object()) return nullptr;
  auto it = request.args.find("payload");
  // A missing payload becomes null, so each message still carries a payload field.
  return it == request.args.end() ? nlohmann::json(nullptr) : *it;
}

}  // namespace

bool EventModule::handle(std::string_view command, app::CommandRequest& request) {
  if (command == "listen")
    listen(request);
  else if (command == "unlisten")
    unlisten(request);
  else if (command == "emit" || command == "emit_to")
    emit_from_page(request, command == "emit_to");
  else
    return false;
  return true;
}

void EventModule::listen(app::CommandRequest& request) {
  auto event = app::string_argument(request, "event");
  if (!event) return request.responder->reject_text(event.error());
  auto handler = integer_argument(request, "handler");
  if (!handler) return request.responder->reject_text(handler.error());
  // The id goes back as JSON number text; unlisten erases by the same number under "eventId".
  const auto id = next_id_++;
  listeners_.emplace(id, Listener{std::move(*event), *handler});
  request.responder->resolve(std::to_string(id));
}

void EventModule::unlisten(app::CommandRequest& request) {
  auto id = integer_argument(request, "eventId");
  if (!id) return request.responder->reject_text(id.error());
  // Zero and negative ids name no listener and are skipped. An unknown id is also answered null,
  // so unlisten cannot fail once its argument has been read.
  if (*id > 0) listeners_.erase(static_cast<std::uint64_t>(*id));
  request.responder->resolve("null");
}

void EventModule::emit_from_page(app::CommandRequest& request, bool to_target) {
  auto event = app::string_argument(request, "event");
  if (!event) return request.responder->reject_text(event.error());
  if (to_target) {
    const auto& args = request.args;
    if (!args.contains("target"))
      return request.responder->reject_text(app::missing_argument_text(request.command, "target"));
    // An emit_to aimed at another view still succeeds, but no listener here hears it.
    if (!targets_this_view(args["target"])) return request.responder->resolve("null");
  }
  emit(*event, payload_argument(request));
  request.responder->resolve("null");
}

void EventModule::emit(std::string_view event, const nlohmann::json& payload) {
  for (const auto& [id, listener] : listeners_) {
    if (listener.event != event) continue;
    nlohmann::json message = {
        {"event", listener.event}, {"id", id}, {"handler", listener.handler}, {"payload", payload}};
    // Compact text, with invalid UTF-8 inside strings replaced by U+FFFD instead of making dump
    // throw.
    deliver_(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

bool EventModule::targets_this_view(const nlohmann::json& target) const {
  // A target is a label, or an object naming its kind and label; "Any" reaches every view.
  if (target.is_string()) return target.get<std::string>() == label_;
  if (!target.is_object()) return false;
  auto kind = target.find("kind");
  if (kind != target.end() && kind->is_string() && kind->get<std::string>() == "Any") return true;
  auto label = target.find("label");
  return label != target.end() && label->is_string() && label->get<std::string>() == label_;
}

}  // namespace qv::bridge
