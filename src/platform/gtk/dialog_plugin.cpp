/*
 * Implements the "dialog" plug-in on the GTK shell. handle sends save, open and message calls to
 * builders that each make a GTK dialog parented to the host's main window and show it without
 * blocking through show_async. track marks that dialog as the plug-in's one open dialog, and its
 * destroy signal clears the mark, so while it is up every further dialog call is rejected. Each
 * answer reaches the page through the call's responder once the user responds: a path as a JSON
 * string or null for file dialogs, true or false for messages. setup must succeed first, since
 * every handler uses host_.
 */
#include "platform/gtk/dialog_plugin.hpp"

#include <filesystem>
#include <string>

#include "platform/gtk/plugin_host.hpp"
#include "platform/plugins/fs_scope.hpp"

namespace qv::gtk {
namespace {

// A dialog's options: the "options" object when the page gives one, else the arguments.
const nlohmann::json& options_of(const app::CommandRequest& request) {
  // Static so the returned reference stays valid after the call; when the arguments are not an
  // object, every text_option lookup then finds nothing.
  static const nlohmann::json kNone = nlohmann::json::object();
  if (!request.args.is_object()) return kNone;
  auto it = request.args.find("options");
  // An "options" key that is not an object is ignored and the arguments themselves are read, so
  // {title: "T"} and {options: {title: "T"}} both give the title T.
  if (it != request.args.end() && it->is_object()) return *it;
  return request.args;
}

// An absent or non-string value reads as an empty string, which the callers treat as unset: no
// title, no default path, default buttons.
std::string text_option(const nlohmann::json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The answer to a dialog call while another dialog of the plug-in is open.
constexpr char kDialogAlreadyOpenText[] = "another dialog is already open";

// Runs a dialog without blocking the main loop; done gets the response and destroys nothing.
template <class Done>
void show_async(GtkDialog* dialog, Done done) {
  // The callback moves to the heap so it outlives this call; the destroy notify passed to
  // g_signal_connect_data deletes it when the handler's closure is released.
  auto* heap = new Done(std::move(done));
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        (*static_cast<Done*>(data))(d, response);
        // Destroying after done runs lets done read the dialog, as chosen_path does, and the
        // destroy also fires track's handler, which frees the one-dialog slot.
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      heap, [](gpointer data, GClosure*) { delete static_cast<Done*>(data); }, G_CONNECT_DEFAULT);
  gtk_widget_show(GTK_WIDGET(dialog));
}

// The selected file's name in the file system's encoding, or empty when nothing is selected; the
// GLib string is freed once copied.
std::string chosen_path(GtkDialog* dialog) {
  gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
  std::string path = file ? file : "";
  g_free(file);
  return path;
}

class DialogPlugin final : public app::Plugin {
 public:
  std::string_view name() const override { return "dialog"; }

  // A host that is not the GTK shell fails setup, so host_ is non-null in every handler after a
  // successful setup.
  std::expected<void, std::string> setup(app::PluginHost& host, const nlohmann::json&) override {
    host_ = dynamic_cast<GtkPluginHost*>(&host);
    if (!host_) return std::unexpected("the dialog plug-in needs the GTK shell");
    return {};
  }

  // Replaces alert with a message call whose rejection is swallowed, and confirm with one that
  // returns the call's promise of true or false; a page without __QV_IPC__ keeps its own alert and
  // confirm.
  std::string page_script() const override {
    return R"js((() => {
  const ipc = window.__QV_IPC__;
  if (!ipc) return;
  window.alert = (message) => {
    ipc.invoke('plugin:dialog|message', { message: String(message ?? ''), kind: 'info' })
        .catch(() => {});
  };
  window.confirm = (message) => ipc.invoke('plugin:dialog|message',
      { message: String(message ?? ''), kind: 'info', buttons: 'OkCancel' });
})();
)js";
  }

  bool handle(std::string_view command, app::CommandRequest& request) override {
    // Other commands return false so another handler may take them; each of the three returns
    // true, with its answer given now as a rejection or later by the dialog.
    if (command != "save" && command != "open" && command != "message") return false;
    // One dialog at a time, modal to the main window: a page cannot stack up windows.
    if (open_dialog_)
      request.responder->reject_text(kDialogAlreadyOpenText);
    else if (command == "save")
      file_dialog(request, GTK_FILE_CHOOSER_ACTION_SAVE, true);
    else if (command == "open")
      file_dialog(request, GTK_FILE_CHOOSER_ACTION_OPEN, false);
    else
      message(request);
    return true;
  }

 private:
  // Only save needs the "scope" state argument; when it cannot be had, the call is rejected before
  // any dialog is made.
  void file_dialog(app::CommandRequest& request, GtkFileChooserAction action, bool save) {
    std::shared_ptr<plugins::FsScope> scope;
    if (save) {
      auto managed = app::state_argument<plugins::FsScope>(request, "scope");
      if (!managed) return request.responder->reject_text(managed.error());
      scope = *managed;
    }
    const auto& options = options_of(request);
    const std::string title = text_option(options, "title");
    // An empty title passes null, so the dialog has none; the button and response pairs end with
    // nullptr.
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        title.empty() ? nullptr : title.c_str(), host_->main_window(), action, "_Cancel",
        GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    track(dialog);
    if (save) {
      gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
      const std::filesystem::path suggested = text_option(options, "defaultPath");
      // A defaultPath of /home/u/notes.txt sets the folder /home/u and the name notes.txt;
      // notes.txt alone sets only the name, since it has no absolute folder.
      if (suggested.has_parent_path() && suggested.is_absolute())
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog),
                                            suggested.parent_path().c_str());
      if (suggested.has_filename())
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggested.filename().c_str());
    }
    // The lambda keeps the responder and the page count at the time of asking, so the check below
    // compares against the page that made the call.
    show_async(GTK_DIALOG(dialog), [this, responder = request.responder, scope,
                                    page = host_->main_page()](GtkDialog* d, gint response) {
      // Cancel, closing the window, or an accept with no file all resolve to JSON null.
      const std::string path = response == GTK_RESPONSE_ACCEPT ? chosen_path(d) : "";
      if (path.empty()) return responder->resolve("null");
      // The user chose this path for the page that asked: the file-system plug-in may now write
      // it, unless that page has gone meanwhile and a later one would inherit the right.
      if (scope && host_->main_page() == page) scope->allow(path);
      // The replace error handler turns invalid UTF-8 in the path into replacement characters
      // instead of throwing, so a non-UTF-8 file name still yields a JSON string.
      responder->resolve(
          nlohmann::json(path).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    });
  }

  void message(app::CommandRequest& request) {
    auto text = app::string_argument(request, "message");
    // When string_argument fails, its error text is the rejection and no dialog is made.
    if (!text) return request.responder->reject_text(text.error());
    const auto& options = options_of(request);
    const bool ok_cancel = text_option(options, "buttons") == "OkCancel";
    const std::string kind = text_option(options, "kind");
    // "error" and "warning" pick their types; any other kind, including none, is info.
    const GtkMessageType type = kind == "error"     ? GTK_MESSAGE_ERROR
                                : kind == "warning" ? GTK_MESSAGE_WARNING
                                                    : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(host_->main_window(), GTK_DIALOG_MODAL, type,
                                               ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                                               "%s", text->c_str());
    track(dialog);
    const std::string title = text_option(options, "title");
    if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    show_async(GTK_DIALOG(dialog), [responder = request.responder](GtkDialog*, gint response) {
      // Only the OK button resolves true; any other response, such as Cancel or closing the
      // window, resolves false.
      responder->resolve(response == GTK_RESPONSE_OK ? "true" : "false");
    });
  }

  // Makes the dialog modal to the main window and the plug-in's one open dialog until it is
  // destroyed, by its answer or with its parent.
  void track(GtkWidget* dialog) {
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    // Set before the dialog is shown, so a call that arrives while it is up finds open_dialog_ and
    // is rejected.
    open_dialog_ = dialog;
    g_signal_connect(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       // Cleared only on destroy, which show_async's response handler and the
                       // parent's destruction both cause.
                       static_cast<DialogPlugin*>(self)->open_dialog_ = nullptr;
                     }),
                     this);
  }

  GtkPluginHost* host_ = nullptr;
  GtkWidget* open_dialog_ = nullptr;
};

}  // namespace

// Each call makes a fresh plug-in without a host; setup must run before it handles calls.
std::unique_ptr<app::Plugin> make_dialog_plugin() {
  return std::make_unique<DialogPlugin>();
}

}  // namespace qv::gtk
