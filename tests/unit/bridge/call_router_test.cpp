#include "platform/bridge/call_router.hpp"

#include <gtest/gtest.h>

#include "bridge_fixture.hpp"
#include "platform/bridge/command_key.hpp"

namespace qv::bridge {
namespace {

using namespace testing;

// A plug-in that records what reaches it and knows one command, "known".
class RecordingPlugin final : public app::Plugin {
 public:
  explicit RecordingPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view command, app::CommandRequest& request) override {
    calls.push_back(std::string(command) + " as " + request.command);
    if (command != "known") return false;
    request.responder->resolve(request.args.dump());
    return true;
  }
  std::vector<std::string> calls;

 private:
  std::string name_;
};

struct Handled {
  std::string command;
  nlohmann::json args;
  std::size_t grants = 0;
};

class CallRouterTest : public ::testing::Test {
 protected:
  CallRouterTest() {
    plugins_.push_back(std::make_unique<RecordingPlugin>("fs"));
    plugins_.push_back(std::make_unique<RecordingPlugin>("dialog"));
  }

  Answer call(std::string key, nlohmann::json args = nlohmann::json::object(),
              const acl::PageOrigin& origin = local_page()) {
    Answer answer;
    router_.route(std::move(key), std::move(args), origin, recording_responder(answer));
    return answer;
  }
  RecordingPlugin& plugin(std::size_t i) { return static_cast<RecordingPlugin&>(*plugins_[i]); }

  acl::PermissionAuthority authority_{
      {},
      grants_for({"desktop_runtime_info", "unhandled_app_command", "plugin:fs|known",
                  "plugin:fs|unknown", "plugin:dialog|known", "plugin:event|emit",
                  "plugin:event|listen", "plugin:app|version", "plugin:fs", "plugin:|known",
                  "plugin:fs|"})};
  std::vector<std::unique_ptr<app::Plugin>> plugins_;
  std::vector<Handled> handled_;
  app::CommandHandler handler_ = [this](app::CommandRequest request) {
    handled_.push_back({request.command, request.args, request.matched_grants.size()});
    if (request.command != "desktop_runtime_info") return false;
    request.responder->resolve("{\"desktop\":true}");
    return true;
  };
  std::vector<std::string> delivered_;
  CallRouter router_{Routes{&authority_, nullptr, &plugins_, &handler_}, "main",
                     [this](std::string event) { delivered_.push_back(std::move(event)); }};
};

TEST_F(CallRouterTest, GrantedCallsReachTheProgramPlugInsAndEvents) {
  EXPECT_EQ(call("desktop_runtime_info", {{"ignored", 1}}), resolved("{\"desktop\":true}"));
  ASSERT_EQ(handled_.size(), 1u);
  EXPECT_EQ(handled_[0].command, "desktop_runtime_info");
  EXPECT_EQ(handled_[0].args, (nlohmann::json{{"ignored", 1}}));
  EXPECT_EQ(handled_[0].grants, 1u);  // the entry of the caller's own origin

  // A plug-in sees the bare command, from the local origin and from the endpoint alike.
  const auto endpoint = remote_page("https://app.quorvane.com/login?desktop=1");
  EXPECT_EQ(call("plugin:fs|known", {{"a", 1}}, endpoint), resolved("{\"a\":1}"));
  EXPECT_EQ(plugin(0).calls, std::vector<std::string>{"known as known"});
  EXPECT_TRUE(plugin(1).calls.empty());

  EXPECT_EQ(call("plugin:event|listen", {{"event", "e"}, {"handler", 7}}), resolved("1"));
  EXPECT_EQ(call("plugin:event|emit", {{"event", "e"}, {"payload", "p"}}), resolved("null"));
  EXPECT_EQ(delivered_.size(), 1u);
  EXPECT_TRUE(handled_.size() == 1 && plugin(0).calls.size() == 1);
}

TEST_F(CallRouterTest, RefusedCallsReachNothing) {
  const std::pair<std::string, acl::PageOrigin> refused[] = {
      {"plugin:fs|read_file", local_page()},   // not granted
      {"Desktop_Runtime_Info", local_page()},  // only the exact key is granted
      {"desktop_runtime_info", remote_page("https://app.quorvane.com:8443/")},
      {"desktop_runtime_info", remote_page("http://app.quorvane.com/")},
      {"plugin:fs|known", remote_page("https://evil.example/")},
      {"plugin:event|emit", remote_page("not an address")},
  };
  for (const auto& [key, origin] : refused)
    EXPECT_EQ(call(key, {{"event", "e"}}, origin),
              rejected("Command " + key + " not allowed by ACL"))
        << key << " from " << origin.url;
  EXPECT_TRUE(handled_.empty());
  EXPECT_TRUE(plugin(0).calls.empty());
  EXPECT_TRUE(delivered_.empty());
}

TEST_F(CallRouterTest, GrantedKeysThatNothingTakesAreNotFound) {
  // The program's handler declines; no such plug-in; the plug-in has no such command; and keys
  // that name no plug-in command at all.
  for (const std::string key : {"unhandled_app_command", "plugin:app|version", "plugin:fs|unknown",
                                "plugin:fs", "plugin:|known", "plugin:fs|"})
    EXPECT_EQ(call(key), rejected("Command " + key + " not found")) << key;
  ASSERT_EQ(handled_.size(), 1u);  // only the program's own key reached its handler
  EXPECT_EQ(handled_[0].command, "unhandled_app_command");
  EXPECT_EQ(plugin(0).calls, (std::vector<std::string>{"unknown as unknown", " as "}));
}

TEST(CommandKey, SplitsPlugInKeysAtTheFirstBar) {
  struct Case {
    std::string_view key;
    CommandKey::Kind kind;
    std::string_view plugin, command;
  };
  using enum CommandKey::Kind;
  const Case cases[] = {
      {"read_dropped_image", App, "", "read_dropped_image"},
      {"plugin:fs|write_file", Plugin, "fs", "write_file"},
      {"plugin:a|b|c", Plugin, "a", "b|c"},
      {"plugin:|x", Plugin, "", "x"},
      {"plugin:fs", Malformed, "", ""},
      {"Plugin:fs|write", App, "", "Plugin:fs|write"},
      {"", App, "", ""},
  };
  for (const Case& c : cases) {
    const CommandKey key = parse_command_key(c.key);
    EXPECT_EQ(key.kind, c.kind) << c.key;
    EXPECT_EQ(key.plugin, c.plugin) << c.key;
    EXPECT_EQ(key.command, c.command) << c.key;
  }
}

}  // namespace
}  // namespace qv::bridge
