/*
 * Handles the page's event commands for one view: listen stores a listener under a fresh id and
 * answers that id, unlisten drops one, and emit or emit_to send a payload to the listeners of an
 * event name. Delivery goes through deliver_ as one JSON message per matching listener, holding
 * the event, id, handler and payload. emit_to first checks whether its target names this view and
 * answers null without emitting when it does not.
 */
#include "platform/gtk/event_module.hpp"

#include <expected>

namespace qv::gtk {
namespace {

std::expected<std::int64_t, std::string> integer_argument(const app::CommandRequest& request,
                                                          std::string_view key) {
  const auto& args = request.args;
  auto it = args.is_object() ? args.find(key) : args.end();
  // Non-object arguments, an absent key and a null value all count as missing.
  if (!args.is_object() || it == args.end() || it->is_null())
    return std::unexpected(app::missing_argument_text(request.command, key));
  // A float such as 1.5 or a string such as "3" is a type error, not a conversion.
  if (!it->is_number_integer())
    return std::unexpected(app::argument_type_text(request.command, key, "an integer"));
  return it->get<std::int64_t>();
}

nlohmann::json payload_argument(const app::CommandRequest& request) {
  if (!request.args.is_object()) return nullptr;
  auto it = request.args.find("payload");
  // A missing payload is sent as null; a present one is copied as given, whatever its type.
  return it == request.args.end() ? nlohmann::json(nullptr) : *it;
}

}  // namespace

bool EventModule::handle(std::string_view command, app::CommandRequest& request) {
  auto& responder = *request.responder;
  if (command == "listen") {
    auto event = app::string_argument(request, "event");
    if (!event) return responder.reject_text(event.error()), true;
    auto handler = integer_argument(request, "handler");
    if (!handler) return responder.reject_text(handler.error()), true;
    // Ids come from next_id_, which only this line advances, so two listens of one event get
    // distinct ids.
    const auto id = next_id_++;
    listeners_.emplace(id, Listener{std::move(*event), *handler});
    responder.resolve(std::to_string(id));
    return true;
  }
  if (command == "unlisten") {
    auto id = integer_argument(request, "eventId");
    if (!id) return responder.reject_text(id.error()), true;
    // Zero and negative ids are skipped before the unsigned cast, which would turn -1 into a huge
    // id; an unknown id still resolves null.
    if (*id > 0) listeners_.erase(static_cast<std::uint64_t>(*id));
    responder.resolve("null");
    return true;
  }
  if (command == "emit" || command == "emit_to") {
    auto event = app::string_argument(request, "event");
    if (!event) return responder.reject_text(event.error()), true;
    if (command == "emit_to") {
      const auto& args = request.args;
      if (!args.contains("target"))
        return responder.reject_text(app::missing_argument_text(request.command, "target")), true;
      // A target naming another view is not an error: the call resolves null and nothing is
      // emitted.
      if (!targets_this_view(args["target"])) return responder.resolve("null"), true;
    }
    emit(*event, payload_argument(request));
    responder.resolve("null");
    return true;
  }
  return false;
}

void EventModule::emit(std::string_view event, const nlohmann::json& payload) {
  // Each matching listener gets its own message, so three listeners on one event mean three
  // deliveries.
  for (const auto& [id, listener] : listeners_) {
    if (listener.event != event) continue;
    nlohmann::json message = {
        {"event", listener.event}, {"id", id}, {"handler", listener.handler}, {"payload", payload}};
    // Invalid UTF-8 in the payload is replaced during dump rather than thrown on.
    deliver_(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

bool EventModule::targets_this_view(const nlohmann::json& target) const {
  // A target is a label, or an object naming its kind and label; "Any" reaches every view.
  if (target.is_string()) return target.get<std::string>() == label_;
  if (!target.is_object()) return false;
  auto kind = target.find("kind");
  // A kind of "Any" matches before the label is read, so {kind: "Any", label: "other"} still
  // reaches this view, while {kind: "Window", label: "main"} reaches only the view labelled main.
  if (kind != target.end() && kind->is_string() && kind->get<std::string>() == "Any") return true;
  auto label = target.find("label");
  return label != target.end() && label->is_string() && label->get<std::string>() == label_;
}

}  // namespace qv::gtk
