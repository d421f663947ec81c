#pragma once

namespace qv::app {

// The exit code of every failure that stops the program before or while it sets up its windows.
inline constexpr int kFatalExitCode = 101;

// The one way the program ends itself: the standard streams are flushed, then the process ends at
// once. No exit handler or static destructor runs: worker threads, a half-built shell or the web
// engine may still hold what they would tear down.
[[noreturn]] void end_process(int code) noexcept;

}  // namespace qv::app
