#include "shell/startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include "platform/app/end_process.hpp"
#include "shell/dispatch.hpp"
#include "shell/drop_authorization.hpp"
#include "shell/window_event_listener.hpp"

namespace qv::shell {
namespace {

constexpr char kContextThreadName[] = "gen-app-context";  // 15 characters: the kernel's limit

[[noreturn]] void fatal_stop(const char* message, const std::string& cause) {
  std::fprintf(stderr, "%s: %s\n", message, cause.c_str());
  app::end_process(app::kFatalExitCode);
}

// Moves the asset table in and the finished context out; nothing else is shared with the thread.
struct ContextJob {
  ContextTask task;
  std::optional<context::EmbeddedAssetTable> assets;
  std::optional<context::ApplicationContext> result;
};

void report_panic(const char* what) {
  std::fprintf(stderr, "thread '%s' panicked while building the application context: %s\n",
               kContextThreadName, what);
}

void* run_context_job(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    job->result.emplace(job->task(std::move(*job->assets)));
  } catch (const std::exception& e) {
    report_panic(e.what());
  } catch (...) {
    report_panic("unknown error");
  }
  return nullptr;
}

// Builds the context on its own thread with the requested stack and waits for it.
context::ApplicationContext build_context_on_thread(ContextJob& job, std::size_t stack_size) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, run_context_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal_stop("unable to create thread with 8MiB stack", std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!job.result) {
    std::fputs("the generated application context panicked during creation\n", stderr);
    app::end_process(app::kFatalExitCode);
  }
  return std::move(*job.result);
}

}  // namespace

void start(StartupParts parts) {
  // 1. The one drop table, with a second reference for the window-event listener.
  auto drops = std::make_shared<DropAuthorization>();
  auto listener_drops = drops;

  // 2-6. Settings only: no window and no thread exists yet.
  app::AppBuilder builder;
  builder.manage(std::move(drops));
  builder.on_window_event(make_window_event_listener(std::move(listener_drops)));
  for (auto& plugin : parts.plugins) builder.plugin(std::move(plugin));
  builder.invoke_handler(
      [](app::CommandRequest request) { return dispatch_command(std::move(request)); });

  // 7-8. The context, on the start-up thread.
  ContextJob job{std::move(parts.build_context), parts.asset_table(), std::nullopt};
  auto context = build_context_on_thread(job, parts.context_stack_size);

  // 9. The shell, which takes the context.
  auto app = parts.build_shell(std::move(builder), std::move(context));
  if (!app) fatal_stop("failed to run vorlin-plenwax-ai desktop shell", app.error());

  // 10. The event loop ends the process.
  (*app)->run();
  std::abort();  // run() never returns; this only tells the compiler so
}

}  // namespace qv::shell
