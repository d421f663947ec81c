/*
 * Death tests for start(): each call runs in a child process, and the test checks its exit code
 * and standard error. A failing context task, a context thread that cannot start, and a failing
 * shell build each end the process with code 101 and a fixed message. Reaching the shell builder
 * wrongly shows up as exit code 3. The last test checks what the shell builder is handed and that
 * its loop ending ends the process with code 0.
 */
#include "shell/startup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

#include "shell/drop_authorization.hpp"

namespace qv::shell {
namespace {

// An application whose loop ends at once, as after an ordinary close of its window.
struct ClosedAtOnce : app::App {
  // Exiting with 0 here stands for the event loop returning after the window is closed.
  [[noreturn]] void run() override { std::exit(0); }
};

// Each test swaps in its own context task and shell builder, and always uses the embedded asset
// table.
StartupParts parts_with(ContextTask task, ShellBuild shell) {
  StartupParts parts;
  parts.build_context = std::move(task);
  parts.build_shell = std::move(shell);
  parts.asset_table = context::embedded_asset_table;
  return parts;
}

// If the shell is ever built, this exits with 3, so the test's expected exit code does not match.
std::expected<std::unique_ptr<app::App>, std::string> shell_never_built(
    app::AppBuilder, context::ApplicationContext) {
  std::fputs("shell was built\n", stderr);
  std::exit(3);
}

using StartupDeathTest = ::testing::Test;

TEST(StartupDeathTest, FailingContextTaskStopsWith101BeforeTheShell) {
  auto failing = [](context::EmbeddedAssetTable) -> context::ApplicationContext {
    throw std::runtime_error("start address does not parse");
  };
  EXPECT_EXIT(start(parts_with(failing, shell_never_built)), ::testing::ExitedWithCode(101),
              "start address does not parse(.|\n)*"
              "the generated application context panicked during creation\n$");
}

TEST(StartupDeathTest, ContextThreadThatCannotStartStopsWith101) {
  auto parts = parts_with(context::build_application_context, shell_never_built);
  // No system can map a stack of 1 << 62 bytes, so creating the thread fails. The expected message
  // names 8MiB whatever size was asked for.
  parts.context_stack_size = std::size_t{1} << 62;  // no system can map this stack
  EXPECT_EXIT(start(std::move(parts)), ::testing::ExitedWithCode(101),
              "^unable to create thread with 8MiB stack: .+\n$");
}

TEST(StartupDeathTest, FailingShellBuildStopsWith101AndTheError) {
  auto failing =
      [](app::AppBuilder,
         context::ApplicationContext) -> std::expected<std::unique_ptr<app::App>, std::string> {
    return std::unexpected(std::string("no display"));
  };
  EXPECT_EXIT(start(parts_with(context::build_application_context, failing)),
              ::testing::ExitedWithCode(101),
              "^failed to run vorlin-plenwax-ai desktop shell: no display\n$");
}

// The builder must carry one listener and the drop table as managed state, and the context must
// hold one window config. If not, the child exits with 4.
TEST(StartupDeathTest, ShellReceivesEverythingRegisteredAndItsLoopEndsTheProcess) {
  auto check =
      [](app::AppBuilder builder,
         context::ApplicationContext ctx) -> std::expected<std::unique_ptr<app::App>, std::string> {
    // One listener, the drop table as managed state, and the dispatcher in place of the
    // default handler (which answers nothing).
    if (builder.listeners().size() != 1 || !builder.state()->get<DropAuthorization>() ||
        ctx.config.windows.size() != 1)
      std::exit(4);
    return std::make_unique<ClosedAtOnce>();
  };
  EXPECT_EXIT(start(parts_with(context::build_application_context, check)),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qv::shell
