#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/web/url.hpp"

namespace qv::context {

enum class TitleBarStyle { Visible, Transparent, Overlay };

// Every setting the configuration lists for a window. The defaults are the shell's own; a
// configured window changes only what differs from them.
struct WindowSettings {
  std::string label = "main";
  bool create = true;
  web::Url url;  // the shell's default is its local "index.html"; every configured window sets it
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool resizable = true, maximizable = true, minimizable = true, closable = true,
       fullscreen = false, maximized = false, visible = true, focus = true, focusable = true,
       decorations = true, shadow = true, transparent = false, always_on_top = false,
       always_on_bottom = false, visible_on_all_workspaces = false, content_protected = false,
       skip_taskbar = false, drag_drop_enabled = true, javascript_enabled = true,
       link_previews = true, autofill = true, zoom_hotkeys_enabled = false,
       browser_extensions_enabled = false, incognito = false, use_https_scheme = false;
  TitleBarStyle title_bar_style = TitleBarStyle::Visible;
  // Unset means the web view's own default.
  std::optional<std::string> user_agent, proxy_url, data_directory, additional_browser_args,
      background_color;
  std::optional<bool> devtools, background_throttling;
};

struct SecuritySettings {
  std::optional<std::string> csp;      // none: pages the shell serves carry no policy
  std::optional<std::string> dev_csp;  // none, in development too
  bool freeze_prototype = false;
  bool asset_protocol_enabled = false;
  bool with_global_api = false;
  std::vector<std::string> capabilities;  // none: the grants come resolved in the context
};

struct BuildSettings {
  web::Url dev_url;           // the development server's start address
  std::string frontend_dist;  // where the embedded page comes from when the program is built
};

struct BundleSettings {
  std::vector<std::string> icons;  // packaging icons, in the order the packaging tools take them
};

struct ApplicationConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowSettings> windows;
  SecuritySettings security;
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, nlohmann::json, std::less<>> plugin_settings;
};

// The program's configuration: identity, the main window on the start address, development and
// packaging settings, and the update settings. Throws std::runtime_error if an address does not
// parse, which the program's constants never cause.
[[nodiscard]] ApplicationConfig build_application_config();

}  // namespace qv::context
