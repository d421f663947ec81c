#pragma once
#include <memory>

#include "platform/app/window_event.hpp"
#include "shell/drop_authorization.hpp"

namespace qv::shell {

// Keeps the drop table in step with the shell's drag events: Enter and Drop record their paths,
// Leave forgets every path, anything else is ignored. The window is not looked at: a drag onto any
// window counts.
void handle_window_event(DropAuthorization& authorization, const app::WindowRef& window,
                         const app::WindowEvent& event);

// The listener the shell calls for every event of every window; it holds one of the table's two
// owners (the other is the shell's managed state).
struct DropListener {
  std::shared_ptr<DropAuthorization> authorization;

  void operator()(const app::WindowRef& window, const app::WindowEvent& event) const {
    handle_window_event(*authorization, window, event);
  }
};

[[nodiscard]] app::WindowEventListener make_window_event_listener(
    std::shared_ptr<DropAuthorization> authorization);

}  // namespace qv::shell
