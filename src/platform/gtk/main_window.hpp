#pragma once
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "context/application_context.hpp"
#include "platform/app/window_event.hpp"
#include "platform/gtk/bridge.hpp"
#include "platform/gtk/drag_tracker.hpp"

namespace qv::gtk {

// One window of the configuration with its web view, bridge and drag events.
class MainWindow {
 public:
  // Receives each window event after the page has been sent its side of it.
  using EventSink = std::function<void(const app::WindowRef&, const app::WindowEvent&)>;

  // The window opens `address`: its settings' own, or another the shell chose for this build.
  MainWindow(const context::WindowSettings& settings, std::string address, BridgeRoutes routes,
             EventSink sink);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the GTK window and the web view on the context and starts loading the address.
  // on_destroy runs when the window is gone.
  [[nodiscard]] std::expected<void, std::string> open(WebKitWebContext* web_context,
                                                      std::span<const std::string> page_scripts,
                                                      std::function<void()> on_destroy);

  [[nodiscard]] GtkWindow* window() const { return window_; }
  // Counts the pages committed in the window's web view.
  [[nodiscard]] std::uint64_t page() const { return bridge_.page(); }
  // Destroys the window and its web view; on_destroy runs as for any other end of the window.
  void close();

 private:
  void on_drag(const app::DragDropEvent& event);

  const context::WindowSettings& settings_;
  std::string address_;
  EventSink sink_;
  Bridge bridge_;
  DragTracker drag_;
  GtkWindow* window_ = nullptr;
  std::function<void()> on_destroy_;
};

}  // namespace qv::gtk
