/*
 * Checks read_page_call, which parses a page message into id, command, args and a list of
 * unreadable arguments, and answer_text, which formats the reply. A message whose id cannot be
 * read yields an error with no id. One that has an id but no usable call yields an error that
 * keeps the id, so a reply can still be addressed. An argument that fails on nesting depth, a lone
 * surrogate or invalid UTF-8 is removed from args and listed with a reason, while the rest of the
 * call survives.
 */
#include "platform/bridge/page_call.hpp"

#include <gtest/gtest.h>

#include "platform/web/json_nesting.hpp"

namespace qv::bridge {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// Wraps inner in depth brackets on each side; nested(2) gives [[1]], one array per level.
std::string nested(std::size_t depth, std::string_view inner = "1") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(PageCall, ReadsTheIdTheKeyAndTheArguments) {
  // Whitespace around the object and its keys is accepted, and args keeps nested values, null
  // included.
  const auto call = read_page_call(
      R"( { "id" : 7, "command": "read_dropped_image", "args": {"path": "/tmp/a.png", "n": [1, {"x": null}]} } )");
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->id, 7);
  EXPECT_EQ(call->command, "read_dropped_image");
  EXPECT_EQ(call->args, (json{{"path", "/tmp/a.png"}, {"n", {1, {{"x", nullptr}}}}}));
  EXPECT_TRUE(call->unreadable.empty());

  // Escapes are read as JSON reads them: a pair of surrogates is one character.
  const auto escaped = read_page_call(
      R"({"id":"a","comm\u0061nd":"x","args":{"t":"\ud83d\ude00 \"quoted\" \\u0041"}})");
  ASSERT_TRUE(escaped.has_value());
  EXPECT_EQ(escaped->id, "a");
  EXPECT_EQ(escaped->command, "x");
  // The surrogate pair becomes four UTF-8 bytes, while the escaped backslash leaves a literal
  // backslash-u sequence in the value rather than a decoded letter.
  EXPECT_EQ(escaped->args["t"], "\xF0\x9F\x98\x80 \"quoted\" \\u0041");

  // No arguments at all, and arguments that are no object, are for the commands to refuse.
  EXPECT_EQ(read_page_call(R"({"id":1,"command":"x"})")->args, json::object());
  EXPECT_EQ(read_page_call(R"({"id":1,"command":"x","args":[1,2]})")->args, json({1, 2}));
  EXPECT_EQ(read_page_call(R"({"id":1,"command":"x","args":null})")->args, json(nullptr));
}

TEST(PageCall, MessagesThatAreNoCallKeepTheirIdWhenOneCanBeRead) {
  // Each case pairs a message with the id its error should carry, or nullopt when the error has
  // none; a bad command or args text, including 600 levels of nesting, still keeps the id.
  const std::pair<std::string, std::optional<json>> cases[] = {
      // No id can be read: dropped.
      {"", std::nullopt},
      {"not json", std::nullopt},
      {"[1,2]", std::nullopt},
      {"\"text\"", std::nullopt},
      {R"({"command":"x","args":{}})", std::nullopt},
      {R"({"id":null,"command":"x"})", std::nullopt},
      {R"({"id":[1],"command":"x"})", std::nullopt},
      {R"({"id":1.5,"command":"x"})", std::nullopt},
      {R"({"id":"\ud800","command":"x"})", std::nullopt},
      {R"({"id":1,"command":"x"} trailing)", std::nullopt},
      {R"({"id":1,"command":"x")", std::nullopt},
      {R"({"id":1,"command":"x","args":{"a":"unterminated})", std::nullopt},
      // A NUL byte is no JSON outside a string's escapes, and no end of the text either.
      {"{\"id\":1\0,\"command\":\"x\"}"s, std::nullopt},
      // An id, but no call.
      {R"({"id":1})", json(1)},
      {R"({"id":2,"command":5})", json(2)},
      {R"({"id":3,"command":"x\ud800"})", json(3)},
      {R"({"id":4,"command":"\udc00x"})", json(4)},
      {R"({"id":"s","command":"x","args":{"a":tru}})", json("s")},
      {R"({"id":5,"command":"x","args":[1,]})", json(5)},
      {"{\"id\":6,\"command\":\"x\",\"args\":{\"n\":2\0}}"s, json(6)},
      {"{\"id\":6,\"command\":\"x\",\"args\":[2\0]}"s, json(6)},
      {R"({"id":7,"command":"x","args":)" + nested(600) + "}", json(7)},
      {R"({"id":8,"command":)" + nested(600, "\"x\"") + "}", json(8)},
  };
  // Every case must fail, and the id in the error decides whether a reply can be sent.
  for (const auto& [text, id] : cases) {
    const auto call = read_page_call(text);
    ASSERT_FALSE(call.has_value()) << text.substr(0, 80);
    EXPECT_EQ(call.error().id, id) << text.substr(0, 80);
  }
}

TEST(PageCall, AnArgumentThatCannotBeReadSpoilsOnlyItself) {
  // bound sits exactly at the nesting limit and must parse; deeper is one level past it.
  const std::string bound = nested(web::kMaxJsonNesting);
  const std::string deeper = nested(web::kMaxJsonNesting + 1);
  // 39000 levels, far past the limit, spoil only payload and not the call.
  const std::string deep = std::string(39000, '[') + std::string(39000, ']');
  const std::string text = R"({"id":1,"command":"plugin:event|emit","args":{"event":"e","ok":)" +
                           bound + R"(,"payload":)" + deep +
                           R"(,"lone":["a","\ud800"],"low":"\udfff",)" +
                           R"("cut":"\ud83dx","deeper":)" + deeper + ",\"bytes\":\"\xC3\x28\"}}";
  const auto call = read_page_call(text);
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->args["event"], "e");
  EXPECT_EQ(call->args["ok"].dump(), bound);
  std::vector<std::pair<std::string, std::string>> unreadable;
  for (const auto& arg : call->unreadable) unreadable.emplace_back(arg.name, arg.reason);
  const std::string too_deep = "nested deeper than 512 levels";
  const std::string lone = "a string holds a lone UTF-16 surrogate";
  // Unreadable arguments are reported in text order, each with its reason; event and ok, which
  // sits at the limit, are not listed.
  EXPECT_EQ(unreadable,
            (std::vector<std::pair<std::string, std::string>>{{"payload", too_deep},
                                                              {"lone", lone},
                                                              {"low", lone},
                                                              {"cut", lone},
                                                              {"deeper", too_deep},
                                                              {"bytes", "the text is not UTF-8"}}));
  // A spoiled argument is absent from args rather than null, so commands see it as missing.
  for (const auto& arg : call->unreadable) EXPECT_FALSE(call->args.contains(arg.name));
}

TEST(PageCall, AnswersCarryTheCallsId) {
  // The value text is inserted unchanged, while the id is serialized as JSON, which escapes the
  // quote inside x"y.
  EXPECT_EQ(answer_text(json(7), true, "{\"a\":1}"), R"({"id":7,"ok":true,"value":{"a":1}})");
  EXPECT_EQ(answer_text(json("x\"y"), false, "\"no\""), R"({"id":"x\"y","ok":false,"value":"no"})");
}

}  // namespace
}  // namespace qv::bridge
