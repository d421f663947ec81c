#include "platform/bridge/call_router.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "bridge_fixture.hpp"
#include "platform/bridge/command_key.hpp"
#include "platform/plugins/fs_plugin.hpp"
#include "platform/plugins/fs_scope.hpp"

namespace qv::bridge {
namespace {

using namespace testing;
namespace fs = std::filesystem;

constexpr std::string_view kLocalPage = "quorvane://localhost/";
constexpr std::string_view kEndpointPage = "https://app.quorvane.com/login?desktop=1";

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
    router_.commit_page(kLocalPage);
  }

  Answer call(std::string key, nlohmann::json args = nlohmann::json::object(),
              std::vector<UnreadableArgument> unreadable = {}) {
    Answer answer;
    router_.route(PageCall{1, std::move(key), std::move(args), std::move(unreadable)},
                  recording_responder(answer));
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
  router_.commit_page(kEndpointPage);
  EXPECT_EQ(call("plugin:fs|known", {{"a", 1}}), resolved("{\"a\":1}"));
  EXPECT_EQ(plugin(0).calls, std::vector<std::string>{"known as known"});
  EXPECT_TRUE(plugin(1).calls.empty());

  EXPECT_EQ(call("plugin:event|listen", {{"event", "e"}, {"handler", 7}}), resolved("1"));
  EXPECT_EQ(call("plugin:event|emit", {{"event", "e"}, {"payload", "p"}}), resolved("null"));
  EXPECT_EQ(delivered_.size(), 1u);
  EXPECT_TRUE(handled_.size() == 1 && plugin(0).calls.size() == 1);

  // The next page starts with no listeners.
  router_.commit_page(kEndpointPage);
  EXPECT_EQ(call("plugin:event|emit", {{"event", "e"}}), resolved("null"));
  EXPECT_EQ(delivered_.size(), 1u);
}

TEST_F(CallRouterTest, RefusedCallsReachNothing) {
  const std::pair<std::string, std::string_view> refused[] = {
      {"plugin:fs|read_file", kLocalPage},   // not granted
      {"Desktop_Runtime_Info", kLocalPage},  // only the exact key is granted
      {"desktop_runtime_info", "https://app.quorvane.com:8443/"},
      {"desktop_runtime_info", "http://app.quorvane.com/"},
      {"plugin:fs|known", "https://evil.example/"},
      {"plugin:event|emit", "not an address"},
  };
  for (const auto& [key, page] : refused) {
    router_.commit_page(page);
    EXPECT_EQ(call(key, {{"event", "e"}}), rejected("Command " + key + " not allowed by ACL"))
        << key << " from " << page;
  }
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

TEST_F(CallRouterTest, AnUnreadableArgumentIsRefusedByNameBeforeTheCommandRuns) {
  const std::vector<UnreadableArgument> unreadable = {{"payload", "nested too deep"},
                                                      {"other", "lone"}};
  EXPECT_EQ(call("plugin:event|emit", {{"event", "e"}}, unreadable),
            rejected("invalid args `payload` for command `emit`: nested too deep"));
  EXPECT_EQ(call("desktop_runtime_info", {}, {{"path", "why"}}),
            rejected("invalid args `path` for command `desktop_runtime_info`: why"));
  EXPECT_TRUE(handled_.empty());
  // The grant check still comes first.
  EXPECT_EQ(call("plugin:fs|read_file", {}, unreadable),
            rejected("Command plugin:fs|read_file not allowed by ACL"));
}

TEST_F(CallRouterTest, OnlyPagesThatAGrantAdmitsAreGranted) {
  CallRouter fresh{Routes{&authority_, nullptr, &plugins_, &handler_}, "main", nullptr};
  EXPECT_FALSE(fresh.page_granted());  // nothing committed yet
  const std::pair<std::string_view, bool> pages[] = {
      {kLocalPage, true},
      {kEndpointPage, true},
      {"https://APP.quorvane.com:443/x#y", true},
      {"https://app.quorvane.com:8443/", false},
      {"http://app.quorvane.com/", false},
      {"https://sub.app.quorvane.com/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [page, granted] : pages) {
    router_.commit_page(page);
    EXPECT_EQ(router_.page_granted(), granted) << page;
  }
  // A window of another label has no grant at all.
  CallRouter other{Routes{&authority_, nullptr, &plugins_, &handler_}, "second", nullptr};
  other.commit_page(kLocalPage);
  EXPECT_FALSE(other.page_granted());
}

std::size_t open_descriptors() {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

// The file-system plug-in's open hands out resources; the resources module closes them.
class ResourcesTest : public ::testing::Test {
 protected:
  struct Host : app::PluginHost {
    app::ManagedState managed;
    app::ManagedState& state() override { return managed; }
  };

  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv-resources-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    file_ = (dir_ / "out.txt").string();
    ASSERT_TRUE(plugins_[0]->setup(host_, nullptr).has_value());
    host_.managed.get<plugins::FsScope>()->allow(file_);
    router_.commit_page(kEndpointPage);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Answer call(std::string key, nlohmann::json args) {
    Answer answer;
    router_.route(PageCall{1, std::move(key), std::move(args), {}}, recording_responder(answer));
    return answer;
  }
  Answer open() {
    return call("plugin:fs|open",
                {{"path", file_}, {"options", {{"append", true}, {"create", true}}}});
  }
  std::string contents() const {
    std::ifstream in(file_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path dir_;
  std::string file_;
  Host host_;
  acl::PermissionAuthority authority_{
      {}, grants_for({"plugin:fs|open", "plugin:fs|write", "plugin:resources|close"})};
  std::vector<std::unique_ptr<app::Plugin>> plugins_ = [] {
    std::vector<std::unique_ptr<app::Plugin>> list;
    list.push_back(plugins::make_fs_plugin());
    return list;
  }();
  app::CommandHandler handler_ = [](app::CommandRequest) { return false; };
  CallRouter router_{Routes{&authority_, nullptr, &plugins_, &handler_}, "main", nullptr};
};

TEST_F(ResourcesTest, AClosedIdNamesNothingAndItsFileIsReleased) {
  const std::size_t before = open_descriptors();
  ASSERT_EQ(open(), resolved("1"));
  ASSERT_EQ(open(), resolved("2"));
  EXPECT_EQ(open_descriptors(), before + 2);

  EXPECT_EQ(call("plugin:fs|write", {{"rid", 1}, {"data", "a"}}), resolved("1"));
  EXPECT_EQ(call("plugin:resources|close", {{"rid", 1}}), resolved("null"));
  EXPECT_EQ(open_descriptors(), before + 1);
  for (const std::string key : {"plugin:fs|write", "plugin:resources|close"})
    EXPECT_EQ(call(key, {{"rid", 1}, {"data", "b"}}), rejected("resource id 1 is invalid")) << key;
  // An id is never given out again, and one beyond 32 bits is no other id.
  EXPECT_EQ(open(), resolved("3"));
  EXPECT_EQ(call("plugin:resources|close", {{"rid", 4294967298ull}}),
            rejected("resource id 4294967298 is invalid"));
  EXPECT_EQ(call("plugin:fs|write", {{"rid", 2}, {"data", "c"}}), resolved("1"));
  EXPECT_EQ(contents(), "ac");

  EXPECT_EQ(call("plugin:resources|close", {}),
            rejected(app::missing_argument_text("close", "rid")));
  EXPECT_EQ(call("plugin:resources|close", {{"rid", "2"}}),
            rejected(app::argument_type_text("close", "rid", "a resource id")));

  // A new page in the web view: what the old page left open is closed, and its ids name nothing.
  router_.commit_page(kEndpointPage);
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_EQ(call("plugin:fs|write", {{"rid", 2}, {"data", "d"}}),
            rejected("resource id 2 is invalid"));
  EXPECT_EQ(contents(), "ac");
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
