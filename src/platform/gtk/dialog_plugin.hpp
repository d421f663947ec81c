#pragma once
#include <memory>

#include "platform/app/plugin.hpp"

namespace qv::gtk {

// The native dialog plug-in ("dialog"): save (the chosen path joins the file-system scope), open
// and message. Its page script routes the page's alert and confirm to message. Set it up on the
// GTK shell, whose windows parent the dialogs.
[[nodiscard]] std::unique_ptr<app::Plugin> make_dialog_plugin();

}  // namespace qv::gtk
