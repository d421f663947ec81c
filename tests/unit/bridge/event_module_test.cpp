/*
 * Exercises EventModule, which handles the listen, unlisten, emit and emit_to commands for the
 * view labelled main and passes each delivery to a callback as JSON text. The fixture sends each
 * command through handle with a responder that records the answer. It also collects delivered
 * texts in a vector, which take_delivered parses and empties, so each check sees only the
 * deliveries made since the previous one. The tests show that listener ids count up from 1, that
 * emit_to filters by target, that argument errors register nothing, and that handle returns false
 * for commands the module does not own.
 */
#include "platform/bridge/event_module.hpp"

#include <gtest/gtest.h>

#include "bridge_fixture.hpp"

namespace qv::bridge {
namespace {

using namespace testing;

class EventModuleTest : public ::testing::Test {
 protected:
  // Builds a request for the command and expects handle to claim it; the result is whatever the
  // recording responder captured, so a command that never responds yields a default Answer.
  Answer call(std::string command, nlohmann::json args) {
    Answer answer;
    app::CommandRequest request;
    request.command = command;
    request.args = std::move(args);
    request.responder = recording_responder(answer);
    EXPECT_TRUE(events_.handle(command, request)) << command;
    return answer;
  }
  // Parses every delivered text and clears the buffer, so a later call counts only new deliveries.
  std::vector<nlohmann::json> take_delivered() {
    std::vector<nlohmann::json> out;
    for (const auto& text : delivered_) out.push_back(nlohmann::json::parse(text));
    delivered_.clear();
    return out;
  }

  std::vector<std::string> delivered_;
  // Declared after delivered_ so the vector exists before the callback that appends to it is
  // stored; main is the label that emit_to targets are matched against.
  EventModule events_{"main", [this](std::string text) { delivered_.push_back(std::move(text)); }};
};

TEST_F(EventModuleTest, ListenersHearTheirEventUntilTheyLeave) {
  // Ids count across all events, not per event: ping gets 1 and 2, other gets 3, and the answer is
  // the id as JSON text.
  EXPECT_EQ(call("listen", {{"event", "ping"}, {"handler", 11}}), resolved("1"));
  EXPECT_EQ(call("listen", {{"event", "ping"}, {"handler", 12}}), resolved("2"));
  EXPECT_EQ(call("listen", {{"event", "other"}, {"handler", 13}}), resolved("3"));

  // Only the two ping listeners hear this, in the order they listened, each delivery carrying its
  // own id and handler.
  EXPECT_EQ(call("emit", {{"event", "ping"}, {"payload", {{"n", 1}}}}), resolved("null"));
  const auto heard = take_delivered();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], (nlohmann::json{
                          {"event", "ping"}, {"id", 1}, {"handler", 11}, {"payload", {{"n", 1}}}}));
  EXPECT_EQ(heard[1]["handler"], 12);

  // Unlistening an id twice, or one never given, is no error.
  EXPECT_EQ(call("unlisten", {{"event", "ping"}, {"eventId", 1}}), resolved("null"));
  // unlisten needs no event key; the eventId alone identifies the listener.
  EXPECT_EQ(call("unlisten", {{"eventId", 1}}), resolved("null"));
  EXPECT_EQ(call("unlisten", {{"eventId", -5}}), resolved("null"));
  EXPECT_EQ(call("emit", {{"event", "ping"}}), resolved("null"));  // no payload: null
  const auto after = take_delivered();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["handler"], 12);
  // The payload key is still present and holds JSON null, not left out.
  EXPECT_TRUE(after[0]["payload"].is_null());

  // The shell's own events go the same way; a new page starts with no listeners.
  events_.emit("other", "from the shell");
  // A shell-side emit reaches listener 3 of event other, with the C++ string delivered as a JSON
  // string.
  EXPECT_EQ(take_delivered().at(0)["payload"], "from the shell");
  // clear drops every listener, so the following emit delivers nothing.
  events_.clear();
  events_.emit("ping", nullptr);
  EXPECT_TRUE(take_delivered().empty());
}

TEST_F(EventModuleTest, EmitToReachesOnlyThisViewsTargets) {
  ASSERT_EQ(call("listen", {{"event", "e"}, {"handler", 1}}), resolved("1"));
  // A target reaches this view when it is the label string, an object of kind Any, or a Webview
  // object whose label is main.
  const nlohmann::json reaching[] = {
      "main", {{"kind", "Any"}}, {{"kind", "Webview"}, {"label", "main"}}};
  // Another label, a number, null and a lower-case kind all miss, yet emit_to still resolves null
  // when nothing is delivered.
  const nlohmann::json elsewhere[] = {
      "other", {{"kind", "Webview"}, {"label", "other"}}, 3, nullptr, {{"kind", "any"}}};
  for (const auto& target : reaching) {
    EXPECT_EQ(call("emit_to", {{"event", "e"}, {"target", target}}), resolved("null"));
    EXPECT_EQ(take_delivered().size(), 1u) << target;
  }
  for (const auto& target : elsewhere) {
    EXPECT_EQ(call("emit_to", {{"event", "e"}, {"target", target}}), resolved("null"));
    EXPECT_TRUE(take_delivered().empty()) << target;
  }
}

TEST_F(EventModuleTest, ArgumentErrorsNameTheArgumentAndChangeNothing) {
  // Expected rejections come from the same text helpers the module uses, so the test checks which
  // argument and which type are named rather than the exact wording.
  const auto missing = [](std::string_view command, std::string_view key) {
    return rejected(app::missing_argument_text(command, key));
  };
  const auto wrong = [](std::string_view command, std::string_view key, std::string_view type) {
    return rejected(app::argument_type_text(command, key, type));
  };
  struct Case {
    std::string command;
    nlohmann::json args;
    Answer answer;
  };
  // A null event counts as missing rather than mistyped, 1.5 is refused as not an integer, and
  // args that are an array or null read as having no keys.
  const Case cases[] = {
      {"listen", {{"handler", 1}}, missing("listen", "event")},
      {"listen", {{"event", nullptr}, {"handler", 1}}, missing("listen", "event")},
      {"listen", {{"event", 5}, {"handler", 1}}, wrong("listen", "event", "a string")},
      {"listen", {{"event", "e"}}, missing("listen", "handler")},
      {"listen", {{"event", "e"}, {"handler", "1"}}, wrong("listen", "handler", "an integer")},
      {"listen", {{"event", "e"}, {"handler", 1.5}}, wrong("listen", "handler", "an integer")},
      {"listen", nlohmann::json::array(), missing("listen", "event")},
      {"unlisten", nlohmann::json::object(), missing("unlisten", "eventId")},
      {"unlisten", {{"eventId", "1"}}, wrong("unlisten", "eventId", "an integer")},
      {"emit", {{"payload", 1}}, missing("emit", "event")},
      {"emit", {{"event", true}}, wrong("emit", "event", "a string")},
      {"emit", nullptr, missing("emit", "event")},
      {"emit_to", {{"event", "e"}}, missing("emit_to", "target")},
      {"emit_to", {{"target", "main"}}, missing("emit_to", "event")},
  };
  // Listener 1 exists first, so any emit below that slipped through would show up as a delivery.
  ASSERT_EQ(call("listen", {{"event", "e"}, {"handler", 1}}), resolved("1"));
  for (const Case& c : cases) EXPECT_EQ(call(c.command, c.args), c.answer) << c.command << c.args;
  // No rejected emit or emit_to reached the listener.
  EXPECT_TRUE(take_delivered().empty());
  // The failed listens registered nothing: the next id is 2.
  EXPECT_EQ(call("listen", {{"event", "e"}, {"handler", 1}}), resolved("2"));
}

TEST_F(EventModuleTest, OtherCommandsAreNotTheModules) {
  app::CommandRequest request;
  Answer answer;
  request.responder = recording_responder(answer);
  // Matching is exact: a case change, a trailing space or an empty name is not claimed.
  for (std::string_view command : {"once", "Listen", "", "emit "})
    EXPECT_FALSE(events_.handle(command, request)) << command;
  // The Answer still equals a default one, so an unclaimed command never calls the responder.
  EXPECT_EQ(answer, Answer{});
}

}  // namespace
}  // namespace qv::bridge
