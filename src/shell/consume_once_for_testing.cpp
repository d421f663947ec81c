/*
 * Test-only wrappers that pass one request or one window event through the shell's handlers a
 * single time, taking the request or listener by value.
 */
#include "shell/consume_once_for_testing.hpp"

#include <utility>

#include "shell/dispatch.hpp"

namespace qv::shell::for_testing {

bool dispatch_command_once(app::CommandRequest request) {
  return dispatch_command(std::move(request));
}

void handle_window_event_once(DropListener listener, const app::WindowRef& window,
                              const app::WindowEvent& event) {
  listener(window, event);
}

}  // namespace qv::shell::for_testing
