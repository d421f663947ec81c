// The note command when memory runs out inside its task: the call is answered with the command's
// own failure text and the client goes on. Its own program: it replaces the global operator new.
#include <gtest/gtest.h>

#include "../../support/replaced_operator_new.hpp"
#include "answer_probe.hpp"
#include "note/note_fetch.hpp"
#include "note/share_link.hpp"
#include "shell/dispatch.hpp"

namespace qv::shell {
namespace {

TEST(DispatchOutOfMemory, NoteExtractionAnswersItsFetchFailure) {
  // Reading the argument copies it, and that copy is the allocation that fails.
  const std::string input(1 << 20, 'x');
  auto probe = std::make_shared<AnswerProbe>();
  auto request = probe_request("extract_xiaohongshu_note", {{"input", input}}, probe);
  fail_allocations_from = 512 << 10;
  EXPECT_TRUE(dispatch_command(std::move(request)));
  const bool answered = probe->wait();
  fail_allocations_from = SIZE_MAX;
  ASSERT_TRUE(answered);
  EXPECT_EQ(probe->rejected, nlohmann::json(note::ERR_NOTE_FETCH));

  // The pool still takes calls.
  auto next = std::make_shared<AnswerProbe>();
  EXPECT_TRUE(
      dispatch_command(probe_request("extract_xiaohongshu_note", {{"input", "no link"}}, next)));
  ASSERT_TRUE(next->wait());
  EXPECT_EQ(next->rejected, nlohmann::json(note::ERR_NO_SHARE_LINK));
}

}  // namespace
}  // namespace qv::shell
