#pragma once
#include "platform/app/command_request.hpp"
#include "platform/app/window_event.hpp"
#include "shell/window_event_listener.hpp"

// The consume-once forms of the command handler and the drop listener, for a shell that calls
// each callable a single time. Our shell calls them any number of times, so only tests use these.
namespace qv::shell::for_testing {

// Runs dispatch_command once on the request and returns its answer.
bool dispatch_command_once(app::CommandRequest request);

// Handles the event, then lets go of the listener's reference to the table.
void handle_window_event_once(DropListener listener, const app::WindowRef& window,
                              const app::WindowEvent& event);

}  // namespace qv::shell::for_testing
