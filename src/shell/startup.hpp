#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/application_context.hpp"
#include "platform/app/app_builder.hpp"

namespace qv::shell {

// Stack size of the thread that builds the application context.
inline constexpr std::size_t CONTEXT_THREAD_STACK_SIZE = 8 * 1024 * 1024;

using ContextTask = std::function<context::ApplicationContext(context::EmbeddedAssetTable)>;
using ShellBuild = std::function<std::expected<std::unique_ptr<app::App>, std::string>(
    app::AppBuilder, context::ApplicationContext)>;

// What start-up hands to the shell. The shipped program passes the real builders and plug-ins;
// tests pass failing ones to see each fatal stop from a child process.
struct StartupParts {
  ContextTask build_context;
  ShellBuild build_shell;
  // Native dialogs, file system, process control, self-update: added in this order.
  std::vector<std::unique_ptr<app::Plugin>> plugins;
  std::function<context::EmbeddedAssetTable()> asset_table;
  std::size_t context_stack_size = CONTEXT_THREAD_STACK_SIZE;
};

// Runs start-up to the end: the shell's event loop then owns the thread and ends the process.
// Every failure before that is a fatal stop with exit code 101.
[[noreturn]] void start(StartupParts parts);

}  // namespace qv::shell
