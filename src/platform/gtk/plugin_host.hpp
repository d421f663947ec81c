#pragma once
#include <cstdint>

#include "platform/app/plugin.hpp"
#include "platform/gtk/webkit_compat.hpp"

namespace qv::gtk {

// What the GTK shell offers its plug-ins beyond managed state: the window to parent dialogs on.
class GtkPluginHost : public app::PluginHost {
 public:
  // The first open window, or null before the windows are created.
  [[nodiscard]] virtual GtkWindow* main_window() const = 0;
  // Counts the pages that have committed in the main window: it changes whenever the page there
  // navigates away or is replaced.
  [[nodiscard]] virtual std::uint64_t main_page() const = 0;
};

}  // namespace qv::gtk
