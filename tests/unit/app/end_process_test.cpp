#include "platform/app/end_process.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// What a fatal stop wrote must reach the terminal even when stderr is buffered, and nothing the
// process registered for an ordinary exit may run under the threads that are still working.
TEST(EndProcessDeathTest, FlushesTheReportAndRunsNoExitHandler) {
  EXPECT_EXIT(
      {
        static char buffer[256];
        std::setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
        std::atexit([] { std::fputs(" and an exit handler", stderr); });
        std::fputs("the report", stderr);
        qv::app::end_process(qv::app::kFatalExitCode);
      },
      ::testing::ExitedWithCode(101), "^the report$");
}

}  // namespace
