/*
 * Turns GTK drag signals on one widget into Enter, Over, Drop and Leave events handed to the sink.
 * All handlers share the tracker's state: the drag context followed, whether Enter was sent,
 * whether a drop waits for the file list, the paths and the last position. A new drag context on
 * motion resets that state; drag-leave is deferred to an idle callback that a drop in the same
 * dispatch cancels, and each Drop or Leave resets the state. Every handler runs inside
 * AtCBoundary, so no exception crosses GTK's C frames.
 */
#include "platform/gtk/drag_tracker.hpp"

#include <string>
#include <type_traits>

namespace qv::gtk {
namespace {

constexpr char kUriListTarget[] = "text/uri-list";

bool offers_uri_list(GdkDragContext* drag) {
  // Interned once per call and compared by value against each target the drag offers.
  const GdkAtom uri_list = gdk_atom_intern_static_string(kUriListTarget);
  for (GList* t = gdk_drag_context_list_targets(drag); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  return false;
}

// GTK calls the handlers from C, through whose frames nothing may unwind: a failure costs the
// one event. A drop table that the failure poisoned still stops the process at its next use.
template <auto Handler>
struct AtCBoundary;
template <class R, class... Args, R (*Handler)(Args...)>
struct AtCBoundary<Handler> {
  // Any exception is swallowed; a handler with a result then returns its zero value, FALSE for a
  // gboolean, which leaves the signal to the other handlers.
  static R call(Args... args) noexcept {
    try {
      return Handler(args...);
    } catch (...) {
      if constexpr (!std::is_void_v<R>) return R{};
    }
  }
};

}  // namespace

std::vector<std::filesystem::path> paths_of_uri_list(GtkSelectionData* data) {
  std::vector<std::filesystem::path> paths;
  // Null when the data holds no URI list; otherwise a null-terminated array, freed below with
  // g_strfreev.
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    gchar* host = nullptr;
    gchar* file = g_filename_from_uri(*uri, &host, nullptr);
    const bool local = !host || !*host || g_ascii_strcasecmp(host, "localhost") == 0;
    if (file && local) paths.emplace_back(file);
    g_free(file);
    g_free(host);
  }
  g_strfreev(uris);
  return paths;
}

DragTracker::~DragTracker() {
  // Removes a leave still queued, so the idle callback cannot run on a destroyed tracker.
  if (pending_leave_) g_source_remove(pending_leave_);
}

void DragTracker::attach(GtkWidget* view) {
  view_ = view;
  // Connected before the web view's own handlers, and never claiming a signal for ourselves.
  g_signal_connect(view, "drag-motion", G_CALLBACK(AtCBoundary<&on_motion>::call), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(AtCBoundary<&on_data>::call), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(AtCBoundary<&on_leave>::call), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(AtCBoundary<&on_drop>::call), this);
}

app::Position DragTracker::window_position(gint x, gint y) const {
  gint wx = x, wy = y;
  GtkWidget* top = gtk_widget_get_toplevel(view_);
  // Maps view coordinates into the toplevel's; when the view has no other toplevel, the
  // coordinates stay as given.
  if (top && top != view_) gtk_widget_translate_coordinates(view_, top, x, y, &wx, &wy);
  return {static_cast<double>(wx), static_cast<double>(wy)};
}

void DragTracker::emit(app::DragDropEvent::Kind kind, bool with_paths) {
  // Only Enter and Drop carry the paths; Over and Leave get an empty list, and every event carries
  // the last recorded position.
  app::DragDropEvent event{kind, with_paths ? paths_ : std::vector<std::filesystem::path>{},
                           position_};
  sink_(event);
}

void DragTracker::reset() {
  drag_ = nullptr;
  entered_ = false;
  dropping_ = false;
  have_paths_ = false;
  paths_.clear();
}

void DragTracker::flush_leave() {
  if (!pending_leave_) return;
  g_source_remove(pending_leave_);
  pending_leave_ = 0;
  on_idle_leave(this);
}

gboolean DragTracker::on_motion(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint,
                                gpointer self) {
  auto* t = static_cast<DragTracker*>(self);
  // A leave still queued is delivered before anything else, so a pointer that left and came back
  // yields Leave, then Enter.
  t->flush_leave();
  if (drag != t->drag_) {
    t->reset();
    t->drag_ = drag;
    // A drag without a file list carries no paths; it has nothing to wait for.
    t->have_paths_ = !offers_uri_list(drag);
  }
  t->position_ = t->window_position(x, y);
  // Over comes only after Enter, and Enter waits until the paths are known, either because the
  // drag has no file list or because on_data has run.
  if (t->entered_) {
    t->emit(app::DragDropEvent::Kind::Over, false);
  } else if (t->have_paths_) {
    t->entered_ = true;
    t->emit(app::DragDropEvent::Kind::Enter, true);
  }
  return FALSE;
}

void DragTracker::on_data(GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data,
                          guint, guint, gpointer self) {
  auto* t = static_cast<DragTracker*>(self);
  // Data of another drag, or arriving once the paths are known, is ignored, so the list is read at
  // most once per drag.
  if (drag != t->drag_ || t->have_paths_) return;
  if (gtk_selection_data_get_target(data) != gdk_atom_intern_static_string(kUriListTarget)) return;
  t->paths_ = paths_of_uri_list(data);
  t->have_paths_ = true;
  // A drop that came before the list completes here: Drop with the paths, then a reset, so that
  // drag never sends Enter.
  if (t->dropping_) {
    t->emit(app::DragDropEvent::Kind::Drop, true);
    t->reset();
    return;
  }
  if (!t->entered_) {
    t->entered_ = true;
    t->emit(app::DragDropEvent::Kind::Enter, true);
  }
}

void DragTracker::on_leave(GtkWidget*, GdkDragContext* drag, guint, gpointer self) {
  auto* t = static_cast<DragTracker*>(self);
  // No leave is queued for another drag, while a drop waits for its file list, or twice.
  if (drag != t->drag_ || t->dropping_ || t->pending_leave_) return;
  t->pending_leave_ = g_idle_add(AtCBoundary<&on_idle_leave>::call, t);
}

gboolean DragTracker::on_idle_leave(gpointer self) {
  auto* t = static_cast<DragTracker*>(self);
  // Cleared first, since flush_leave also calls this after removing the source itself.
  t->pending_leave_ = 0;
  const bool entered = t->entered_;
  t->reset();
  // A drag that never sent Enter resets without a Leave.
  if (entered) t->emit(app::DragDropEvent::Kind::Leave, false);
  return G_SOURCE_REMOVE;
}

gboolean DragTracker::on_drop(GtkWidget*, GdkDragContext* drag, gint x, gint y, guint,
                              gpointer self) {
  auto* t = static_cast<DragTracker*>(self);
  if (drag != t->drag_) return FALSE;
  // Cancels the leave GTK emits just before the drop, so no Leave follows a Drop.
  if (t->pending_leave_) {
    g_source_remove(t->pending_leave_);
    t->pending_leave_ = 0;
  }
  t->position_ = t->window_position(x, y);
  if (!t->have_paths_) {
    // Dropped before the file list arrived: the Drop waits for it.
    t->dropping_ = true;
    return FALSE;
  }
  // Returning FALSE leaves the drop to the web view as well.
  t->emit(app::DragDropEvent::Kind::Drop, true);
  t->reset();
  return FALSE;
}

}  // namespace qv::gtk
