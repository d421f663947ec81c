#include "platform/plugins/fs_plugin.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "platform/app/unique_fd.hpp"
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
    request.command = command;
    request.args = std::move(args);
    request.resources = resources_;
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
  std::shared_ptr<app::ResourceTable> resources_ = std::make_shared<app::ResourceTable>();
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

// The save dialog hands the page the chosen path as JSON text, where bytes that are not UTF-8
// become U+FFFD; the page can only send that text back.
std::string as_the_page_sees_it(const std::string& raw) {
  return nlohmann::json::parse(
             nlohmann::json(raw).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
      .get<std::string>();
}

TEST_F(FsPluginTest, WritesAChosenFileWhoseNameIsNotUtf8) {
  const fs::path folder = dir_ / "caf\xe9";  // Latin-1, as old archives and media name things
  fs::create_directories(folder);
  const auto chosen = (folder / "notes.txt").string();
  host_.managed.get<FsScope>()->allow(chosen);
  const auto shown = as_the_page_sees_it(chosen);
  ASSERT_NE(shown, chosen);

  EXPECT_EQ(call("write_file", {{"path", shown}, {"data", "hi"}}).resolved, "null");
  EXPECT_EQ(read(chosen), "hi");
  auto opened = call("open", {{"path", shown}, {"options", {{"append", true}}}});
  ASSERT_TRUE(opened.resolved.has_value()) << opened.rejected->dump();
  EXPECT_EQ(call("write", {{"rid", std::stoul(*opened.resolved)}, {"data", "!"}}).resolved, "1");
  EXPECT_EQ(read(chosen), "hi!");

  // Two chosen files that the page sees under one text: it cannot say which it means, so
  // neither is written.
  const auto first = (dir_ / "a\xe9.txt").string(), second = (dir_ / "a\xff.txt").string();
  host_.managed.get<FsScope>()->allow(first);
  host_.managed.get<FsScope>()->allow(second);
  const auto both = as_the_page_sees_it(first);
  ASSERT_EQ(both, as_the_page_sees_it(second));
  EXPECT_EQ(call("write_file", {{"path", both}, {"data", "x"}}).rejected,
            nlohmann::json("forbidden path: " + both));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

// Writes run on the thread that delivers page calls, the window's own: a chosen path that is a
// FIFO must be refused, not wait for a reader (or, with one, for room in the pipe) with the
// window frozen.
TEST_F(FsPluginTest, RefusesAChosenPathThatIsNotARegularFile) {
  const auto fifo = (dir_ / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  host_.managed.get<FsScope>()->allow(fifo);
  const nlohmann::json calls[][2] = {
      {"write_file", {{"path", fifo}, {"data", "x"}}},
      {"open", {{"path", fifo}, {"options", {{"write", true}}}}},
  };
  for (const bool with_reader : {false, true}) {
    app::UniqueFd reader(with_reader ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK) : -1);
    for (const auto& [command, args] : calls) {
      auto answer = std::async(std::launch::async, [&] { return call(command, args); });
      if (answer.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the stuck call go before failing, so the test ends.
        app::UniqueFd late_reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
        answer.wait();
        ADD_FAILURE() << command << " waited for a reader of the FIFO";
        continue;
      }
      EXPECT_EQ(answer.get().rejected,
                nlohmann::json("failed to open " + fifo + ": not a regular file"))
          << command << (with_reader ? ", with a reader" : "");
    }
  }
}

TEST_F(FsPluginTest, OpenThenWriteUsesAResourceId) {
  const auto chosen = (dir_ / "log.txt").string();
  host_.managed.get<FsScope>()->allow(chosen);
  auto opened = call("open", {{"path", chosen}, {"options", {{"write", true}, {"create", true}}}});
  ASSERT_TRUE(opened.resolved.has_value());
  auto rid = std::stoul(*opened.resolved);
  EXPECT_EQ(call("write", {{"rid", rid}, {"data", "abc"}}).resolved, "3");
  EXPECT_EQ(read(chosen), "abc");
  EXPECT_EQ(call("write", {{"rid", rid + 7}, {"data", "abc"}}).rejected,
            nlohmann::json("resource id " + std::to_string(rid + 7) + " is invalid"));
  EXPECT_TRUE(call("write", {{"data", "abc"}}).rejected.has_value());
}

TEST_F(FsPluginTest, AResourceIdNamesOnlyItsOwnOpenFile) {
  const auto chosen = (dir_ / "log.txt").string();
  host_.managed.get<FsScope>()->allow(chosen);
  auto opened = call("open", {{"path", chosen}, {"options", {{"write", true}, {"create", true}}}});
  ASSERT_EQ(opened.resolved, "1");

  // Ids that would name rid 1 if they were cut to 32 bits, or read as another type.
  const nlohmann::json others[] = {4294967297ull, 18446744073709551615ull, 0};
  for (const auto& rid : others)
    EXPECT_EQ(call("write", {{"rid", rid}, {"data", "x"}}).rejected,
              nlohmann::json("resource id " + rid.dump() + " is invalid"))
        << rid;
  const nlohmann::json malformed[] = {-1, 1.0, "1", nullptr, nlohmann::json::array({1})};
  for (const auto& rid : malformed)
    EXPECT_EQ(call("write", {{"rid", rid}, {"data", "x"}}).rejected,
              nlohmann::json(app::argument_type_text("write", "rid", "a resource id")))
        << rid;
  EXPECT_EQ(read(chosen), "");

  // Another page's table knows nothing of this page's files.
  auto own = resources_;
  resources_ = std::make_shared<app::ResourceTable>();
  EXPECT_TRUE(call("write", {{"rid", 1}, {"data", "x"}}).rejected.has_value());
  resources_ = own;
  EXPECT_EQ(call("write", {{"rid", 1}, {"data", "ok"}}).resolved, "2");
  EXPECT_EQ(read(chosen), "ok");
}

}  // namespace
}  // namespace qv::plugins
