/*
 * Tests which command names dispatch_command claims and how each claimed one is answered. A
 * claimed name makes it return true, and the answer is given either before it returns or later
 * from a pool thread. An unclaimed name makes it return false and leaves the request unanswered
 * for the shell. dispatch_command_once from for_testing is checked to answer in the same way.
 */
#include "shell/dispatch.hpp"

#include <gtest/gtest.h>

#include "answer_probe.hpp"
#include "note/share_link.hpp"
#include "shell/consume_once_for_testing.hpp"
#include "shell/drop_authorization.hpp"
#include "shell/runtime_info.hpp"

namespace qv::shell {
namespace {

// Built from build::kVersion, so it matches whatever version is built.
const std::string kRuntimeInfo =
    R"({"desktop":true,"version":")" + std::string(build::kVersion) + R"("})";

TEST(Dispatch, RuntimeInfoResolvesWhateverArgumentsItCarries) {
  const nlohmann::json args[] = {
      nlohmann::json::object(), {{"path", 1}, {"x", "y"}}, nullptr, nlohmann::json::array({1, 2})};
  // Arguments of any shape resolve, including null and an array, because the command reads none of
  // them.
  for (const auto& a : args) {
    auto probe = std::make_shared<AnswerProbe>();
    EXPECT_TRUE(dispatch_command(probe_request("desktop_runtime_info", a, probe))) << a;
    EXPECT_EQ(probe->resolved, kRuntimeInfo) << a;
    EXPECT_FALSE(probe->rejected);
  }
  auto probe = std::make_shared<AnswerProbe>();
  EXPECT_TRUE(for_testing::dispatch_command_once(probe_request("desktop_runtime_info", {}, probe)));
  EXPECT_EQ(probe->resolved, kRuntimeInfo);
}

TEST(Dispatch, OtherNamesAreLeftUnansweredForTheShell) {
  // Matching is exact and case-sensitive. A changed case, a letter off, a missing letter, a
  // trailing space, a plugin-prefixed name and the empty name all go unclaimed.
  const char* names[] = {"Desktop_runtime_info",
                         "READ_DROPPED_IMAGE",
                         "extract_Xiaohongshu_note",
                         "desktop_runtime_infx",
                         "desktop_runtime_inf",
                         "read_dropped_image ",
                         "plugin:fs|write_file",
                         "",
                         "unknown"};
  for (const char* name : names) {
    auto probe = std::make_shared<AnswerProbe>();
    EXPECT_FALSE(dispatch_command(probe_request(name, {{"path", "/tmp/a.png"}}, probe))) << name;
    // An unclaimed request must stay unanswered so that the shell can still answer it.
    EXPECT_FALSE(probe->done()) << name;
  }
}

TEST(Dispatch, ReadDroppedImageAnswersBeforeDispatchReturns) {
  // The drop authorization is managed in the state the request carries; a path that was never
  // dropped is refused.
  auto state = std::make_shared<app::ManagedState>();
  state->manage(std::make_shared<DropAuthorization>());
  auto probe = std::make_shared<AnswerProbe>();
  EXPECT_TRUE(dispatch_command(
      probe_request("read_dropped_image", {{"path", "/tmp/never-dropped.png"}}, probe, state)));
  // There is no wait here, since the rejection is already set when dispatch returns.
  ASSERT_TRUE(probe->rejected);
  EXPECT_EQ(*probe->rejected, "只能读取刚刚拖入客户端的图片。");
}

TEST(Dispatch, NoteExtractionIsHandedToTheAsyncPoolAndAnswersFromThere) {
  // Text without a share link fails the extraction's first check, so no network is involved.
  auto first = std::make_shared<AnswerProbe>();
  auto second = std::make_shared<AnswerProbe>();
  EXPECT_TRUE(dispatch_command(
      probe_request("extract_xiaohongshu_note", {{"input", "no link in here"}}, first)));
  EXPECT_TRUE(for_testing::dispatch_command_once(
      probe_request("extract_xiaohongshu_note", {{"input", "nor here"}}, second)));
  for (const auto& probe : {first, second}) {
    ASSERT_TRUE(probe->wait());
    ASSERT_TRUE(probe->rejected);
    EXPECT_EQ(*probe->rejected, std::string(note::ERR_NO_SHARE_LINK));
    // An answer from another thread shows that the pool ran the extraction.
    EXPECT_NE(probe->thread, std::this_thread::get_id());
  }
}

}  // namespace
}  // namespace qv::shell
