#include "platform/plugins/fs_plugin.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/plugins/fs_scope.hpp"

namespace qv::plugins {
namespace {

namespace fs = std::filesystem;

struct Host : app::PluginHost {
  app::ManagedState managed;
  app::ManagedState& state() override { return managed; }
};

struct Answer {
  std::optional<std::string> resolved;
  std::optional<nlohmann::json> rejected;
};

class FsPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qv-fs-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    ASSERT_TRUE(plugin_->setup(host_, nullptr).has_value());
  }
  void TearDown() override { fs::remove_all(dir_); }

  Answer call(std::string command, nlohmann::json args) {
    Answer answer;
    app::CommandRequest request;
    request.command = "plugin:fs|" + command;
    request.args = std::move(args);
    request.responder =
        std::make_shared<app::Responder>([&](std::string text) { answer.resolved = text; },
                                         [&](nlohmann::json value) { answer.rejected = value; });
    EXPECT_TRUE(plugin_->handle(command, request));
    return answer;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  Host host_;
  std::unique_ptr<app::Plugin> plugin_ = make_fs_plugin();
};

TEST_F(FsPluginTest, WritesOnlyWhereTheScopeAdmits) {
  const auto chosen = (dir_ / "saved.txt").string();
  const auto other = (dir_ / "other.txt").string();

  auto refused = call("write_file", {{"path", chosen}, {"data", "x"}});
  EXPECT_EQ(refused.rejected, nlohmann::json("forbidden path: " + chosen));
  EXPECT_FALSE(fs::exists(chosen));

  host_.managed.get<FsScope>()->allow(chosen);
  EXPECT_EQ(call("write_file", {{"path", chosen}, {"data", {104, 105}}}).resolved, "null");
  EXPECT_EQ(read(chosen), "hi");

  // Another spelling of the same path is admitted; one that climbs never is, since the system
  // resolves ".." after links; a sibling stays forbidden.
  const auto spelled = dir_.string() + "/.//saved.txt";
  EXPECT_EQ(call("write_file", {{"path", spelled}, {"data", "again"}}).resolved, "null");
  EXPECT_EQ(read(chosen), "again");
  fs::create_directories(dir_ / "sub");
  const auto climbing = (dir_ / "sub" / ".." / "saved.txt").string();
  EXPECT_EQ(call("write_file", {{"path", climbing}, {"data", "x"}}).rejected,
            nlohmann::json("forbidden path: " + climbing));
  EXPECT_TRUE(call("write_file", {{"path", other}, {"data", "x"}}).rejected.has_value());
}

TEST_F(FsPluginTest, OpenThenWriteUsesAResourceId) {
  const auto chosen = (dir_ / "log.txt").string();
  host_.managed.get<FsScope>()->allow(chosen);
  auto opened = call("open", {{"path", chosen}, {"options", {{"write", true}, {"create", true}}}});
  ASSERT_TRUE(opened.resolved.has_value());
  auto rid = std::stoul(*opened.resolved);
  EXPECT_EQ(call("write", {{"rid", rid}, {"data", "abc"}}).resolved, "3");
  EXPECT_EQ(read(chosen), "abc");
  EXPECT_TRUE(call("write", {{"rid", rid + 7}, {"data", "abc"}}).rejected.has_value());
  EXPECT_TRUE(call("write", {{"data", "abc"}}).rejected.has_value());
}

}  // namespace
}  // namespace qv::plugins
