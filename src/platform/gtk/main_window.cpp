#include "platform/gtk/main_window.hpp"

#include "build_config.hpp"
#include "platform/gtk/local_scheme.hpp"

namespace qv::gtk {
namespace {

std::string_view page_event_name(app::DragDropEvent::Kind kind) {
  switch (kind) {
    case app::DragDropEvent::Kind::Enter:
      return "drag-enter";
    case app::DragDropEvent::Kind::Over:
      return "drag-over";
    case app::DragDropEvent::Kind::Drop:
      return "drag-drop";
    case app::DragDropEvent::Kind::Leave:
      break;
  }
  return "drag-leave";
}

nlohmann::json page_event_payload(const app::DragDropEvent& event) {
  if (event.kind == app::DragDropEvent::Kind::Leave) return nullptr;
  nlohmann::json payload = {{"position", {{"x", event.position.x}, {"y", event.position.y}}}};
  if (event.kind == app::DragDropEvent::Kind::Over) return payload;
  nlohmann::json paths = nlohmann::json::array();
  for (const auto& path : event.paths) paths.push_back(app::page_path_text(path));
  payload["paths"] = std::move(paths);
  return payload;
}

// The web view never leaves the application for a local file, which is what it would do with a
// file dropped on a page that does not take the drop itself.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && g_str_has_prefix(uri, "file:")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// GTK draws a window's shadow only around a frame it draws itself (client-side decorations);
// around a frame that the window manager draws, the shadow is the window manager's.
constexpr char kNoShadowClass[] = "qv-no-shadow";
constexpr char kNoShadowCss[] = "window.qv-no-shadow decoration { box-shadow: none; margin: 0; }";

void remove_shadow(GtkWindow* window) {
  static const bool installed = [] {
    GRef<GtkCssProvider> css(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), kNoShadowCss, -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                              GTK_STYLE_PROVIDER(css.get()),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    return true;
  }();
  (void)installed;
  gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(window)), kNoShadowClass);
}

// Ctrl with plus, minus or zero zooms the page in, out or back to its own size.
gboolean on_zoom_key(GtkWidget* widget, GdkEventKey* event, gpointer) {
  constexpr double kStep = 1.1;
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_CONTROL_MASK) return FALSE;
  auto* view = WEBKIT_WEB_VIEW(widget);
  const double zoom = webkit_web_view_get_zoom_level(view);
  switch (event->keyval) {
    case GDK_KEY_plus:
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add:
      webkit_web_view_set_zoom_level(view, zoom * kStep);
      return TRUE;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      webkit_web_view_set_zoom_level(view, zoom / kStep);
      return TRUE;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      webkit_web_view_set_zoom_level(view, 1.0);
      return TRUE;
    default:
      return FALSE;
  }
}

std::expected<void, std::string> apply_view_settings(WebKitWebView* view,
                                                     const context::WindowSettings& s) {
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, s.javascript_enabled);
  if (s.user_agent) webkit_settings_set_user_agent(settings, s.user_agent->c_str());
  // Unset, the developer tools follow the kind of build: there in a development build only.
  webkit_settings_set_enable_developer_extras(settings,
                                              s.devtools.value_or(build::kDevelopmentBuild));
  if (s.zoom_hotkeys_enabled)
    g_signal_connect(view, "key-press-event", G_CALLBACK(on_zoom_key), nullptr);
  if (s.background_color) {
    GdkRGBA colour;
    if (!gdk_rgba_parse(&colour, s.background_color->c_str()))
      return std::unexpected("window " + s.label + ": the background colour " +
                             *s.background_color + " is not a colour");
    webkit_web_view_set_background_color(view, &colour);
  }
  if (s.transparent) {
    const GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
  }
  // The proxy belongs to the view's website data: a private window's own, or else the data that
  // the windows of one web context share.
  if (s.proxy_url) {
    auto* proxy = webkit_network_proxy_settings_new(s.proxy_url->c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(
        webkit_web_view_get_website_data_manager(view), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  return {};
}

void apply_settings(GtkWindow* window, const context::WindowSettings& s) {
  gtk_window_set_title(window, s.title.c_str());
  gtk_window_set_default_size(window, static_cast<gint>(s.width), static_cast<gint>(s.height));
  if (s.x && s.y)
    gtk_window_move(window, static_cast<gint>(*s.x), static_cast<gint>(*s.y));
  else if (s.center)
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  GdkGeometry hints{};
  int mask = 0;
  if (s.min_width || s.min_height) {
    hints.min_width = static_cast<gint>(s.min_width.value_or(0));
    hints.min_height = static_cast<gint>(s.min_height.value_or(0));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (s.max_width || s.max_height) {
    hints.max_width = static_cast<gint>(s.max_width.value_or(G_MAXSHORT));
    hints.max_height = static_cast<gint>(s.max_height.value_or(G_MAXSHORT));
    mask |= GDK_HINT_MAX_SIZE;
  }
  if (mask)
    gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
  gtk_window_set_resizable(window, s.resizable);
  gtk_window_set_decorated(window, s.decorations);
  gtk_window_set_deletable(window, s.closable);
  gtk_window_set_skip_taskbar_hint(window, s.skip_taskbar);
  gtk_window_set_keep_above(window, s.always_on_top);
  gtk_window_set_keep_below(window, s.always_on_bottom);
  gtk_window_set_accept_focus(window, s.focusable);
  gtk_window_set_focus_on_map(window, s.focus);
  if (!s.shadow) remove_shadow(window);
  if (s.transparent) {
    // Lets what lies under the window show where the page paints nothing, where the screen has a
    // compositor to blend it.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_window_get_screen(window)))
      gtk_widget_set_visual(GTK_WIDGET(window), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  }
  if (s.visible_on_all_workspaces) gtk_window_stick(window);
  if (s.maximized) gtk_window_maximize(window);
  if (s.fullscreen) gtk_window_fullscreen(window);
}

}  // namespace

MainWindow::MainWindow(const context::WindowSettings& settings, std::string address,
                       BridgeRoutes routes, EventSink sink)
    : settings_(settings),
      address_(std::move(address)),
      sink_(std::move(sink)),
      bridge_(std::move(routes), settings.label),
      drag_([this](const app::DragDropEvent& event) { on_drag(event); }) {}

std::expected<void, std::string> MainWindow::open(WebKitWebContext* web_context,
                                                  std::span<const std::string> page_scripts,
                                                  std::function<void()> on_destroy) {
  if (address_.empty()) return std::unexpected("window " + settings_.label + " has no address");
  on_destroy_ = std::move(on_destroy);

  GRef<WebKitUserContentManager> content(webkit_user_content_manager_new());
  bridge_.install(content.get(), page_scripts);
  // A private window keeps its cookies and storage in memory only, for as long as it lives.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                            "user-content-manager", content.get(), "is-ephemeral",
                                            settings_.incognito, nullptr));
  g_object_ref_sink(view);
  if (auto applied = apply_view_settings(view, settings_); !applied) {
    g_object_unref(view);
    return applied;
  }
  bridge_.attach(view);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  if (settings_.drag_drop_enabled)
    drag_.attach(GTK_WIDGET(view));
  else
    gtk_drag_dest_unset(GTK_WIDGET(view));

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_settings(window_, settings_);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
  g_object_unref(view);  // the window holds it now
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* w = static_cast<MainWindow*>(self);
                     w->window_ = nullptr;
                     if (w->on_destroy_) w->on_destroy_();
                   }),
                   this);
  webkit_web_view_load_uri(view, address_.c_str());
  gtk_widget_show(GTK_WIDGET(view));
  if (settings_.visible) gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

void MainWindow::close() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void MainWindow::on_drag(const app::DragDropEvent& event) {
  // The page hears of the drag before any listener of the program does.
  bridge_.emit(page_event_name(event.kind), page_event_payload(event));
  sink_(app::WindowRef{settings_.label}, app::WindowEvent{event});
}

}  // namespace qv::gtk
