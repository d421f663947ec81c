// The note page parse in a child process: answers equal to the parse in this process, a page that
// crashes the HTML parser or keeps it busy is answered as not recognised, and every child is
// reaped (this test process starts no other children, so none may be left).
#include "note/isolated_parse.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "note/note_page.hpp"

namespace qv::note {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kUrl = "https://www.xiaohongshu.com/explore/64f0a1?xsec_token=x";

std::expected<std::string, std::string> in_process(std::string_view page) {
  auto note = parse_note_html(kUrl, page);
  if (!note) return std::unexpected(std::move(note.error()));
  return serialize_extracted_note(std::move(*note));
}

std::string note_page(std::string_view title, std::string_view body) {
  return "<html><head><meta property=\"og:title\" content=\"" + std::string(title) +
         "\"><meta name=\"description\" content=\"" + std::string(body) + "\"></head></html>";
}

// A page of elements nested `depth` deep.
std::string nesting_bomb(std::size_t depth) {
  std::string page = note_page("t", "b");
  for (std::size_t i = 0; i < depth; ++i) page += "<div>";
  return page;
}

class IsolatedParseTest : public ::testing::Test {
 protected:
  void TearDown() override {
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child is left behind";
    EXPECT_EQ(errno, ECHILD);
  }
};

TEST_F(IsolatedParseTest, AnswersAsTheParseInThisProcess) {
  // A description larger than the pipe's buffer makes the parent read while the child writes.
  std::string long_body;
  while (long_body.size() < 512 * 1024)
    long_body += "长文 #标签" + std::to_string(long_body.size()) + " ";
  const struct {
    std::string_view name;
    std::string page;
  } cases[] = {
      {"a note", note_page("春日穿搭 - 小红书", "今天的分享 #穿搭 #春天！")},
      {"neither title nor body", "<html><head><title> </title></head></html>"},
      {"an empty page", ""},
      {"JSON escapes, a NUL byte and bytes that are not UTF-8",
       note_page("q\"\\\t\x01", std::string("a\0b \xff\xfe ", 8))},
      {"an answer larger than the pipe's buffer", note_page("long", long_body)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IsolatedParse got = run_isolated_parse(kUrl, c.page);
    EXPECT_EQ(got.end, ParseEnd::answered);
    EXPECT_EQ(got.answer, in_process(c.page));
  }
}

TEST_F(IsolatedParseTest, CancellingTheWaitingThreadStillReapsTheChild) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer does not see the forced unwinding of a cancelled thread: the frames it leaves
  // stay poisoned, and the next call on that stack is reported as an overflow.
  GTEST_SKIP() << "thread cancellation is not supported under AddressSanitizer";
#endif
  const std::string bomb = nesting_bomb(150'000);
  std::thread worker(
      [&] { (void)run_isolated_parse(kUrl, bomb, {.cpu_time = 10min, .wall_time = 10min}); });
  // Cancel only once the child exists, so that the parent is waiting for it.
  siginfo_t info{};
  while (::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) != 0) std::this_thread::yield();
  ::pthread_cancel(worker.native_handle());
  worker.join();
}

}  // namespace
}  // namespace qv::note
