/*
 * Pins down the grant set built for a remote endpoint: which command keys it allows, their order,
 * and the shape of each key's entries. expected_keys flattens prefix-plus-command groups into the
 * exact key list that the built map is compared against. Remote URL patterns are widened before
 * being compiled. Endpoint text that cannot become a pattern must make build_grant_set throw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_config.hpp"
#include "context/grants.hpp"
#include "context/permission_catalogue.hpp"

namespace qv::context {
namespace {

using Strings = std::vector<std::string>;

// The granted commands, group by group, each group in byte order.
Strings expected_keys() {
  // A prefix shared by a run of commands; an empty prefix marks commands with no plugin namespace.
  struct Group {
    std::string prefix;
    Strings commands;
  };
  // The unprefixed commands are split into two groups because keys are compared in byte order:
  // "desktop_" and "extract_" sort before "plugin:", and "read_" sorts after it.
  const std::vector<Group> groups = {
      {"", {"desktop_runtime_info", "extract_xiaohongshu_note"}},
      {"plugin:app|",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        "shell_version", "supports_multiple_windows", "version"}},
      {"plugin:dialog|", {"save"}},
      {"plugin:event|", {"emit", "emit_to", "listen", "unlisten"}},
      {"plugin:fs|", {"open", "write", "write_file"}},
      {"plugin:image|", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"plugin:menu|",
       {"append",
        "create_default",
        "get",
        "insert",
        "is_checked",
        "is_enabled",
        "items",
        "new",
        "popup",
        "prepend",
        "remove",
        "remove_at",
        "set_accelerator",
        "set_as_app_menu",
        "set_as_help_menu_for_nsapp",
        "set_as_window_menu",
        "set_as_windows_menu_for_nsapp",
        "set_checked",
        "set_enabled",
        "set_icon",
        "set_text",
        "text"}},
      {"plugin:path|",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
      {"plugin:process|", {"restart"}},
      {"plugin:resources|", {"close"}},
      {"plugin:tray|",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
        "set_title", "set_tooltip", "set_visible"}},
      {"plugin:updater|", {"check", "download", "download_and_install", "install"}},
      {"plugin:webview|",
       {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"plugin:window|",
       {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
        "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
        "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
        "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
        "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
        "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
        "scale_factor",       "scene_identifier",   "theme",           "title"}},
      {"", {"read_dropped_image"}},
  };
  // Flattening keeps the listed order, so the result is in byte order only if the groups and the
  // commands inside them are written that way.
  Strings keys;
  for (const Group& group : groups)
    for (const std::string& command : group.commands) keys.push_back(group.prefix + command);
  return keys;
}

TEST(Grants, HoldExactlyTheCommandsInForceInByteOrder) {
  const acl::GrantSet grants = build_grant_set("https://app.quorvane.com");
  Strings keys;
  // Keys are collected in the map's own iteration order, so comparing against expected_keys checks
  // both which keys exist and their order.
  for (const auto& [key, entries] : grants.allowed_commands) keys.push_back(key);
  // 104 is the sum of the group sizes: 2+8+1+4+3+5+22+8+1+1+12+4+4+28+1.
  EXPECT_EQ(keys.size(), 104u);
  EXPECT_EQ(keys, expected_keys());
  // Only allow entries are produced: no denials, no per-command scopes and no global scopes, while
  // app commands stay subject to the check.
  EXPECT_TRUE(grants.denied_commands.empty());
  EXPECT_TRUE(grants.command_scopes.empty());
  EXPECT_TRUE(grants.global_scopes.empty());
  EXPECT_TRUE(grants.checks_app_commands);
}

TEST(Grants, EveryKeyHasALocalAndARemoteEntryForTheMainWindow) {
  const acl::GrantSet grants = build_grant_set("https://127.0.0.1:47443", permission_manifests());
  for (const auto& [key, entries] : grants.allowed_commands) {
    SCOPED_TRACE(key);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].origin.is_local());
    ASSERT_NE(entries[1].origin.remote(), nullptr);
    EXPECT_EQ(entries[1].origin.remote()->url_pattern_text, "https://127.0.0.1:47443/*");
    for (const acl::GrantEntry& entry : entries) {
      // Every entry has no scope id, names only the main window label and lists no webview
      // patterns.
      EXPECT_FALSE(entry.scope_id.has_value());
      ASSERT_EQ(entry.window_patterns.size(), 1u);
      EXPECT_EQ(entry.window_patterns[0].text(), build::kMainWindowLabel);
      EXPECT_TRUE(entry.webview_patterns.empty());
    }
  }
}

TEST(Grants, RemotePatternsAreWidened) {
  struct Row {
    std::string pattern;
    std::string address;
    bool match;
  };
  // Each row pairs pattern text with an address and whether the widened pattern must match. Parts
  // left empty become open, parts written out still constrain, and an explicit port must match
  // exactly.
  const std::vector<Row> rows = {
      // An empty path, query or fragment is opened to anything.
      {"https://a.example", "https://a.example/deep/path?q=1#frag", true},
      {"https://a.example/", "https://a.example/x", true},
      {"https://a.example/x?#", "https://a.example/x?q#f", true},
      // The loopback endpoint of the end-to-end build: its port is part of the pattern.
      {"https://127.0.0.1:47443", "https://127.0.0.1:47443/login?desktop=1#x", true},
      {"https://127.0.0.1:47443", "https://127.0.0.1/login", false},
      {"https://127.0.0.1:47443", "https://127.0.0.1:47444/login", false},
      // What the text does say still holds.
      {"https://a.example/x", "https://a.example/y", false},
      {"https://a.example/x?q=1", "https://a.example/x?q=2", false},
  };
  for (const Row& row : rows) {
    auto init = web::parse_constructor_string(row.pattern);
    ASSERT_TRUE(init.has_value()) << row.pattern;
    // The match results come from the widened init, not from the raw constructor string, because
    // widen_remote_pattern runs before compile.
    auto pattern = web::UrlPattern::compile(widen_remote_pattern(*init));
    ASSERT_TRUE(pattern.has_value()) << row.pattern;
    EXPECT_EQ(pattern->test(row.address), row.match) << row.pattern << " ~ " << row.address;
  }
}

TEST(Grants, AnEndpointThatIsNoPatternFailsTheBuild) {
  // An out-of-range port and a path holding a regexp group are both rejected as endpoint text, so
  // each must throw runtime_error instead of producing a grant set.
  EXPECT_THROW((void)build_grant_set("https://app.example:99999"), std::runtime_error);
  EXPECT_THROW((void)build_grant_set("https://app.example/(\\d+)"), std::runtime_error);
}

}  // namespace
}  // namespace qv::context
