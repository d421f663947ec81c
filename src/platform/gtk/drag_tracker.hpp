#pragma once
#include <filesystem>
#include <functional>
#include <vector>

#include "platform/app/window_event.hpp"
#include "platform/gtk/webkit_compat.hpp"

namespace qv::gtk {

// The file paths of a text/uri-list: file: URIs of this machine only; anything else is not a path.
[[nodiscard]] std::vector<std::filesystem::path> paths_of_uri_list(GtkSelectionData* data);

// Turns GTK's drag signals on a web view into the shell's Enter, Over, Drop and Leave.
//
// Observed with WebKitGTK 2.50: the file list arrives (requested by the web view itself) right
// after the first motion, and GTK emits drag-leave just before drag-drop. So Enter waits for the
// file list (and so does a Drop that comes first), and a leave is held back until the main loop
// is idle: a drop that follows within the same dispatch cancels it, and no Leave ever follows a
// Drop. The web view still sees every
// signal, so the page's own drag-and-drop keeps working.
class DragTracker {
 public:
  using Sink = std::function<void(const app::DragDropEvent&)>;

  explicit DragTracker(Sink sink) : sink_(std::move(sink)) {}
  DragTracker(const DragTracker&) = delete;
  DragTracker& operator=(const DragTracker&) = delete;
  ~DragTracker();

  void attach(GtkWidget* view);

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint,
                      gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self);
  static gboolean on_idle_leave(gpointer self);

  [[nodiscard]] app::Position window_position(gint x, gint y) const;
  void emit(app::DragDropEvent::Kind kind, bool with_paths);
  void flush_leave();
  void reset();

  Sink sink_;
  GtkWidget* view_ = nullptr;
  GdkDragContext* drag_ = nullptr;  // the drag in progress; compared, never dereferenced later
  bool entered_ = false;
  bool dropping_ = false;  // dropped, waiting for the file list
  bool have_paths_ = false;
  std::vector<std::filesystem::path> paths_;
  app::Position position_;
  guint pending_leave_ = 0;
};

}  // namespace qv::gtk
