/*
 * Keeps the shell's shared drop table in step with drag events, and wraps one owner of that table
 * in a DropListener that forwards each window event here.
 */
#include "shell/window_event_listener.hpp"

#include <variant>

namespace qv::shell {

void handle_window_event(DropAuthorization& authorization, const app::WindowRef& window,
                         const app::WindowEvent& event) {
  (void)window;
  const auto* drag = std::get_if<app::DragDropEvent>(&event);
  if (drag == nullptr) return;
  switch (drag->kind) {
    case app::DragDropEvent::Kind::Enter:
    case app::DragDropEvent::Kind::Drop:
      authorization.record(drag->paths);
      break;
    case app::DragDropEvent::Kind::Leave:
      authorization.clear();
      break;
    // Over neither records nor clears, so the paths from the last Enter or Drop stay until Leave
    // clears them.
    case app::DragDropEvent::Kind::Over:
      break;
  }
}

app::WindowEventListener make_window_event_listener(
    std::shared_ptr<DropAuthorization> authorization) {
  return DropListener{std::move(authorization)};
}

}  // namespace qv::shell
