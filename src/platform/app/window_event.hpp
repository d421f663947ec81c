#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace qv::app {

struct Position {
  double x = 0;
  double y = 0;
};

// The shell's drag-and-drop window event. Enter and Drop carry the dragged paths; positions are
// in the window's coordinates.
struct DragDropEvent {
  enum class Kind { Enter, Over, Drop, Leave };
  Kind kind = Kind::Leave;
  std::vector<std::filesystem::path> paths;
  Position position;
};

// The text a page receives for a dragged path. A page's strings are Unicode, so bytes of a file
// name that are not UTF-8 reach it as U+FFFD, one for each maximal ill-formed subpart. Everything
// that must agree with what the page was shown (the drag event's payload, the keys of the drop
// table) takes its text from here.
[[nodiscard]] std::string page_path_text(const std::filesystem::path& path);

struct WindowResized {
  int width = 0;
  int height = 0;
};
struct WindowMoved {
  int x = 0;
  int y = 0;
};
struct WindowCloseRequested {};
struct WindowDestroyed {};
struct WindowFocused {
  bool focused = false;
};
struct WindowScaleFactorChanged {
  double scale_factor = 1;
};
struct WindowThemeChanged {
  bool dark = false;
};

using WindowEvent =
    std::variant<DragDropEvent, WindowResized, WindowMoved, WindowCloseRequested, WindowDestroyed,
                 WindowFocused, WindowScaleFactorChanged, WindowThemeChanged>;

// The window an event belongs to, as listeners see it.
struct WindowRef {
  std::string label;
};

using WindowEventListener = std::function<void(const WindowRef&, const WindowEvent&)>;

}  // namespace qv::app
