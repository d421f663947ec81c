#include "platform/app/command_request.hpp"

#include <gtest/gtest.h>

#include "platform/app/async_runtime.hpp"

#include <future>

namespace qv::app {
namespace {

CommandRequest request_with(nlohmann::json args) {
  CommandRequest r;
  r.command = "read_dropped_image";
  r.args = std::move(args);
  return r;
}

TEST(StringArgument, ReadsStringsAndNamesArgumentAndCommandOnError) {
  EXPECT_EQ(string_argument(request_with({{"path", "/tmp/a.png"}}), "path").value(), "/tmp/a.png");
  const nlohmann::json bad[] = {nlohmann::json::object(),
                                {{"path", nullptr}},
                                {{"path", 3}},
                                {{"path", {1, 2}}},
                                nlohmann::json::array()};
  for (const auto& args : bad) {
    auto r = string_argument(request_with(args), "path");
    ASSERT_FALSE(r.has_value()) << args;
    EXPECT_NE(r.error().find("`path`"), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("read_dropped_image"), std::string::npos) << r.error();
  }
}

TEST(Responder, AnswersExactlyOnce) {
  int resolved = 0, rejected = 0;
  Responder responder([&](std::string) { ++resolved; }, [&](nlohmann::json) { ++rejected; });
  responder.resolve("{}");
  responder.reject_text("x");
  responder.resolve("{}");
  EXPECT_EQ(resolved, 1);
  EXPECT_EQ(rejected, 0);
}

TEST(AsyncRuntime, RunsTasksSideBySide) {
  // Two tasks that each wait for the other can only finish if they run at the same time.
  std::promise<void> a, b;
  auto fa = a.get_future().share(), fb = b.get_future().share();
  std::promise<void> done_a, done_b;
  spawn([&] {
    a.set_value();
    fb.wait();
    done_a.set_value();
  });
  spawn([&] {
    b.set_value();
    fa.wait();
    done_b.set_value();
  });
  EXPECT_EQ(done_a.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(done_b.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace qv::app
