/*
 * Implements the GTK shell. build_shell initialises GTK, constructs ShellApp and runs each
 * plug-in's setup against it. run() then opens the configured windows and spins the GTK main loop
 * until the last window is destroyed. ShellApp is both the App and the host that plug-ins call
 * back into, answering with the first live window. Windows share one web context unless they name
 * their own data folder. Closing destroys the windows, then releases the contexts, then drains
 * pending events.
 */
#include "platform/gtk/shell.hpp"

#include <iostream>
#include <list>

#include "build_config.hpp"
#include "context/development.hpp"
#include "platform/app/end_process.hpp"
#include "platform/gtk/local_scheme.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/plugin_host.hpp"

namespace qv::gtk {
namespace {

class ShellApp final : public app::App, public GtkPluginHost {
 public:
  ShellApp(app::AppBuilder builder, context::ApplicationContext context)
      : builder_(std::move(builder)), context_(std::move(context)) {}

  app::ManagedState& state() override { return *builder_.state(); }
  std::string package_version() const override {
    return web::to_string(context_.package_info.version);
  }
  // Windows are scanned in creation order; one whose GTK window is already gone is skipped, so the
  // next live one answers.
  GtkWindow* main_window() const override {
    for (const auto& window : windows_)
      if (window.window()) return window.window();
    return nullptr;
  }

  // The heap CloseJob carries this and next into the idle callback; its destroy notify frees it
  // once the source is removed.
  void close_windows_then(std::function<void()> next) override {
    // Never from inside the page call that asks: WebKit is still in the view's frames then.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          auto* job = static_cast<CloseJob*>(data);
          job->app->close_windows();
          job->next();
          return G_SOURCE_REMOVE;
        },
        new CloseJob{this, std::move(next)},
        [](gpointer data) { delete static_cast<CloseJob*>(data); });
  }

  // Gives 0 when no window is live.
  std::uint64_t main_page() const override {
    for (const auto& window : windows_)
      if (window.window()) return window.page();
    return 0;
  }

  // A plug-in with no entry in plugin_settings gets a null JSON value, and the first failing setup
  // ends the loop with the plug-in's name prefixed. Page scripts collect in plug-in order,
  // followed by the context's own.
  std::expected<void, std::string> set_up_plugins() {
    for (auto& plugin : builder_.plugins()) {
      const auto& settings = context_.config.plugin_settings;
      auto entry = settings.find(plugin->name());
      const nlohmann::json none;
      auto ready = plugin->setup(*this, entry == settings.end() ? none : entry->second);
      if (!ready)
        return std::unexpected("plugin " + std::string(plugin->name()) + ": " + ready.error());
      if (auto script = plugin->page_script(); !script.empty())
        page_scripts_.push_back(std::move(script));
    }
    if (context_.plugin_page_scripts)
      for (const auto& script : *context_.plugin_page_scripts) page_scripts_.push_back(script);
    return {};
  }

  [[noreturn]] void run() override {
    if (auto opened = open_windows(); !opened) {
      std::cerr << "Failed to setup app: " << opened.error() << std::endl;
      app::end_process(app::kFatalExitCode);
    }
    // If no window was opened, for instance because none has create set, gtk_main is skipped and
    // the process ends at once.
    if (open_windows_ > 0) gtk_main();
    // Worker threads may still be running tasks whose pages are gone: end here, without the
    // static destructors they could race with.
    app::end_process(0);
  }

 private:
  std::expected<void, std::string> open_windows() {
    if (auto icon = set_default_icon(); !icon) return icon;

    BridgeRoutes routes{&context_.permission_authority, builder_.state(), &builder_.plugins(),
                        &builder_.handler(), context::development_local_origin(context_.config)};
    auto sink = [this](const app::WindowRef& window, const app::WindowEvent& event) {
      for (auto& listener : builder_.listeners()) listener(window, event);
    };
    for (const auto& settings : context_.config.windows) {
      if (!settings.create) continue;
      auto web_context = web_context_for(settings);
      if (!web_context) return std::unexpected(web_context.error());
      auto& window = windows_.emplace_back(
          settings, context::window_start_address(context_.config, settings).href(), routes, sink);
      // The count rises only after open succeeds; this destroy callback lowers it, and the last
      // window's destruction quits the main loop.
      auto opened = window.open(*web_context, page_scripts_, [this] {
        if (--open_windows_ == 0) gtk_main_quit();
      });
      if (!opened) return opened;
      ++open_windows_;
    }
    return {};
  }

  struct CloseJob {
    ShellApp* app;
    std::function<void()> next;
  };

  // The web views go with their windows, and the web contexts last, so that the web engine lets
  // go of its helper processes.
  void close_windows() {
    for (auto& window : windows_) window.close();
    web_context_ = GRef<WebKitWebContext>();
    own_web_contexts_.clear();
    // Pending main-loop work, such as the handlers queued by the closes, is dispatched without
    // blocking until none is left.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // Windows share the web context that keeps its data in the folder named after the application's
  // identifier; a window that names a data folder of its own gets a context of its own there.
  std::expected<WebKitWebContext*, std::string> web_context_for(
      const context::WindowSettings& settings) {
    // A window with data_directory always appends a new slot, so two windows naming the same
    // folder get separate contexts; all other windows fill and then reuse web_context_.
    auto& slot = settings.data_directory ? own_web_contexts_.emplace_back() : web_context_;
    if (!slot) {
      auto made = make_web_context(settings.data_directory);
      if (!made) return std::unexpected(made.error());
      slot = std::move(*made);
    }
    return slot.get();
  }

  // A relative data folder lies inside the application's own; its cache is kept inside it.
  std::expected<GRef<WebKitWebContext>, std::string> make_web_context(
      const std::optional<std::string>& data_directory) {
    const std::string& id = context_.config.identifier;
    if (id.empty()) return std::unexpected("the application identifier is empty");
    std::string data = take_gstring(g_build_filename(g_get_user_data_dir(), id.c_str(), nullptr));
    std::string cache = take_gstring(g_build_filename(g_get_user_cache_dir(), id.c_str(), nullptr));
    // E.g. identifier "app" with data_directory "profile" gives data <user data>/app/profile and
    // cache <user data>/app/profile/cache; an absolute "/srv/p" is used as it stands, with cache
    // /srv/p/cache.
    if (data_directory) {
      if (!g_path_is_absolute(data_directory->c_str()))
        data = take_gstring(g_build_filename(data.c_str(), data_directory->c_str(), nullptr));
      else
        data = *data_directory;
      cache = take_gstring(g_build_filename(data.c_str(), "cache", nullptr));
    }
    GRef<WebKitWebsiteDataManager> manager(new_data_manager(data, cache));
    GRef<WebKitWebContext> web_context(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    register_local_scheme(web_context.get(), context_.assets);
    // A certificate that cannot be read fails this context, and with it the whole start-up.
    if (auto trusted = trust_test_certificate(web_context.get()); !trusted)
      return std::unexpected(trusted.error());
    return web_context;
  }

  // Only the end-to-end test build carries a certificate: its loopback web app's.
  static std::expected<void, std::string> trust_test_certificate(WebKitWebContext* web_context) {
    const std::string pem = build::kTestTrustedCertPem;
    // An empty PEM marks a build without a test certificate, so nothing extra is trusted.
    if (pem.empty()) return {};
    GError* error = nullptr;
    GRef<GTlsCertificate> cert(g_tls_certificate_new_from_pem(pem.c_str(), -1, &error));
    if (!cert) {
      std::string text = error ? error->message : "unreadable certificate";
      g_clear_error(&error);
      return std::unexpected("test certificate: " + text);
    }
    GUri* endpoint = g_uri_parse(build::kWebAppEndpoint, G_URI_FLAGS_NONE, nullptr);
    if (!endpoint) return std::unexpected("test certificate: the endpoint has no host");
    // The certificate is allowed for the endpoint's host alone, whatever its port.
    webkit_web_context_allow_tls_certificate_for_host(web_context, cert.get(),
                                                      g_uri_get_host(endpoint));
    g_uri_unref(endpoint);
    return {};
  }

  std::expected<void, std::string> set_default_icon() {
    if (!context_.default_window_icon) return {};
    const auto& icon = *context_.default_window_icon;
    // E.g. a 16 by 16 icon needs 16*16*4 = 1024 bytes; any other length is refused.
    const std::size_t expected = std::size_t{icon.width} * icon.height * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected)
      return std::unexpected("the default window icon is not a whole RGBA image");
    // The pixels are a constant of the program: referenced, not copied.
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GRef<GdkPixbuf> pixbuf(
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
    // The pixbuf keeps its own reference to the bytes, so this one can be dropped.
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(pixbuf.get());
    return {};
  }

  app::AppBuilder builder_;
  context::ApplicationContext context_;
  std::vector<std::string> page_scripts_;
  GRef<WebKitWebContext> web_context_;
  std::list<GRef<WebKitWebContext>> own_web_contexts_;
  std::list<MainWindow> windows_;  // stable addresses: signal handlers point at them
  // Windows opened and not yet destroyed; reaching 0 ends gtk_main.
  int open_windows_ = 0;
};

}  // namespace

std::expected<std::unique_ptr<app::App>, std::string> build_shell(
    app::AppBuilder builder, context::ApplicationContext context) {
  // Plug-in setup comes after construction because each plug-in is given the ShellApp itself as
  // its host.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
  auto app = std::make_unique<ShellApp>(std::move(builder), std::move(context));
  if (auto ready = app->set_up_plugins(); !ready) return std::unexpected(ready.error());
  return app;
}

}  // namespace qv::gtk
