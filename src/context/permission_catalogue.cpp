/*
 * Builds, in code, the permission catalogue that grant resolution reads. It holds one manifest per
 * name, and each manifest holds permissions (allowed or denied commands, or file-system path
 * entries), named permission sets and an optional default set. Most manifests are rule-made: every
 * command gets an allow- and a deny- permission from its kebab-case name, and a default set lists
 * some of the allow- ones. The dialog and fs manifests add hand-written permissions on top, and fs
 * also builds scope permissions and sets for each base directory. permission_manifests gathers
 * them all in one map under their manifest names.
 */
#include "context/permission_catalogue.hpp"

#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qv::context {
namespace {

using Names = std::initializer_list<std::string_view>;
using acl::Permission;
using acl::PermissionManifest;
using acl::PermissionSet;

// Copies the listed names into owned strings in the same order; an empty list gives an empty
// vector.
std::vector<std::string> strings(Names names) {
  return {names.begin(), names.end()};
}

// "set_as_app_menu" -> "set-as-app-menu": identifiers are kebab-case forms of command names.
std::string hyphenated(std::string_view command) {
  // Only underscores change. For example, "read_text_file" becomes "read-text-file", and a name
  // without underscores comes back unchanged.
  std::string text(command);
  for (char& c : text)
    if (c == '_') c = '-';
  return text;
}

// For example, "remove_at" gives "allow-remove-at". Default sets and the grant list refer to
// permissions by exactly these ids, so a change here must match them.
std::string allow_id(std::string_view command) {
  return "allow-" + hyphenated(command);
}
// The deny- twin: "save" gives "deny-save".
std::string deny_id(std::string_view command) {
  return "deny-" + hyphenated(command);
}

void add_permission(PermissionManifest& manifest, Permission permission) {
  // The key is copied before the permission is moved into the call, so the map never reads a
  // moved-from identifier. Because insert_or_assign is used, a later permission with the same
  // identifier replaces the earlier one, and fs_manifest relies on that.
  std::string key = permission.identifier;
  manifest.permissions.insert_or_assign(std::move(key), std::move(permission));
}

void add_command_permission(PermissionManifest& manifest, std::string identifier, Names allow,
                            Names deny = {}) {
  // The second part holds the allowed and denied command names. The third part, which scope
  // permissions fill with path entries, stays empty here.
  add_permission(manifest, Permission{std::move(identifier), {strings(allow), strings(deny)}, {}});
}

// Every offered command gets its allow- permission allowing it alone and its deny- permission
// denying it alone.
void add_rule_permissions(PermissionManifest& manifest, Names commands) {
  // Each command yields two permissions, so n commands give 2n entries. For example, "save" gives
  // "allow-save", which allows save alone, and "deny-save", which denies it alone.
  for (std::string_view command : commands) {
    add_command_permission(manifest, allow_id(command), {command});
    add_command_permission(manifest, deny_id(command), {}, {command});
  }
}

PermissionSet make_set(std::string identifier, std::vector<std::string> members) {
  // The middle text field stays empty for every set built here; the resolver reads only the
  // members.
  return PermissionSet{std::move(identifier), std::string(), std::move(members)};
}

// A default set naming the allow- permissions of the given commands, in the given order.
PermissionSet default_set_of_commands(Names commands) {
  // Member order follows default_commands, not the order of the offered commands; for core:event
  // that order is listen, unlisten, emit, emit_to.
  std::vector<std::string> members;
  members.reserve(commands.size());
  for (std::string_view command : commands) members.push_back(allow_id(command));
  return make_set("default", std::move(members));
}

// A manifest that holds only rule-made permissions and a default set of some of them.
PermissionManifest rule_manifest(Names commands, Names default_commands) {
  // Every default command must also be among the offered commands. Otherwise the set names an
  // allow- permission that was never added, and resolving the default set throws "unknown
  // permission".
  PermissionManifest manifest;
  add_rule_permissions(manifest, commands);
  manifest.default_set = default_set_of_commands(default_commands);
  return manifest;
}

PermissionManifest app_acl_manifest() {
  // No default set is given, so this manifest's permissions can only be granted by naming them one
  // by one; asking for its "default" throws in the resolver.
  PermissionManifest manifest;
  add_rule_permissions(manifest,
                       {"desktop_runtime_info", "extract_xiaohongshu_note", "read_dropped_image"});
  return manifest;
}

// Holds no permissions of its own, only a default set whose nine members point at the default sets
// of the core: manifests added alongside it.
PermissionManifest core_manifest() {
  PermissionManifest manifest;
  manifest.default_set = make_set(
      "default", strings({"core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"}));
  return manifest;
}

PermissionManifest core_app_manifest() {
  // Fifteen commands are offered and eight are in the default set: the identity queries, the
  // shell-version command and listener registration. Hiding, showing, themes, dock visibility and
  // data-store handling stay outside the default set.
  return rule_manifest(
      {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
       "identifier", "name", "register_listener", "remove_data_store", "remove_listener",
       "set_app_theme", "set_dock_visibility", kShellVersionCommand, "supports_multiple_windows",
       "version"},
      {"version", "name", kShellVersionCommand, "identifier", "bundle_type", "register_listener",
       "remove_listener", "supports_multiple_windows"});
}

PermissionManifest core_menu_manifest() {
  // All 22 menu commands are offered, and all 22 are in the default set, listed in a different
  // order.
  return rule_manifest({"append",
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
                        "text"},
                       {"new",
                        "append",
                        "prepend",
                        "insert",
                        "remove",
                        "remove_at",
                        "items",
                        "get",
                        "popup",
                        "create_default",
                        "set_as_app_menu",
                        "set_as_window_menu",
                        "text",
                        "set_text",
                        "is_enabled",
                        "set_enabled",
                        "set_accelerator",
                        "set_as_windows_menu_for_nsapp",
                        "set_as_help_menu_for_nsapp",
                        "is_checked",
                        "set_checked",
                        "set_icon"});
}

PermissionManifest core_tray_manifest() {
  // All twelve tray commands are both offered and in the default set.
  return rule_manifest({"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                        "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                        "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
                       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip",
                        "set_title", "set_visible", "set_temp_dir_path", "set_icon_as_template",
                        "set_icon_with_as_template", "set_show_menu_on_left_click"});
}

PermissionManifest core_webview_manifest() {
  // Eighteen webview commands are offered, but the default set has only the three queries plus
  // internal_toggle_devtools. Creating, moving, resizing, closing or printing webviews therefore
  // needs its own allow- permission.
  return rule_manifest(
      {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
       "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
       "set_webview_background_color", "set_webview_focus", "set_webview_position",
       "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_position",
       "webview_show", "webview_size"},
      {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"});
}

PermissionManifest core_window_manifest() {
  // The default set keeps to queries of window and monitor state plus internal_toggle_maximize.
  // Every set_ command, and actions such as close, show, minimize or start_dragging, is offered
  // only through its own allow- permission.
  return rule_manifest({"activity_name",
                        "available_monitors",
                        "center",
                        "close",
                        "create",
                        "current_monitor",
                        "cursor_position",
                        "destroy",
                        "get_all_windows",
                        "hide",
                        "inner_position",
                        "inner_size",
                        "internal_toggle_maximize",
                        "is_always_on_top",
                        "is_closable",
                        "is_decorated",
                        "is_enabled",
                        "is_focused",
                        "is_fullscreen",
                        "is_maximizable",
                        "is_maximized",
                        "is_minimizable",
                        "is_minimized",
                        "is_resizable",
                        "is_visible",
                        "maximize",
                        "minimize",
                        "monitor_from_point",
                        "outer_position",
                        "outer_size",
                        "primary_monitor",
                        "request_user_attention",
                        "scale_factor",
                        "scene_identifier",
                        "set_always_on_bottom",
                        "set_always_on_top",
                        "set_background_color",
                        "set_badge_count",
                        "set_badge_label",
                        "set_closable",
                        "set_content_protected",
                        "set_cursor_grab",
                        "set_cursor_icon",
                        "set_cursor_position",
                        "set_cursor_visible",
                        "set_decorations",
                        "set_effects",
                        "set_enabled",
                        "set_focus",
                        "set_focusable",
                        "set_fullscreen",
                        "set_icon",
                        "set_ignore_cursor_events",
                        "set_max_size",
                        "set_maximizable",
                        "set_min_size",
                        "set_minimizable",
                        "set_overlay_icon",
                        "set_position",
                        "set_progress_bar",
                        "set_resizable",
                        "set_shadow",
                        "set_simple_fullscreen",
                        "set_size",
                        "set_size_constraints",
                        "set_skip_taskbar",
                        "set_theme",
                        "set_title",
                        "set_title_bar_style",
                        "set_visible_on_all_workspaces",
                        "show",
                        "start_dragging",
                        "start_resize_dragging",
                        "theme",
                        "title",
                        "toggle_maximize",
                        "unmaximize",
                        "unminimize"},
                       {"get_all_windows",    "scale_factor",
                        "inner_position",     "outer_position",
                        "inner_size",         "outer_size",
                        "is_fullscreen",      "is_minimized",
                        "is_maximized",       "is_focused",
                        "is_decorated",       "is_resizable",
                        "is_maximizable",     "is_minimizable",
                        "is_closable",        "is_visible",
                        "is_enabled",         "title",
                        "current_monitor",    "primary_monitor",
                        "monitor_from_point", "available_monitors",
                        "cursor_position",    "theme",
                        "is_always_on_top",   "activity_name",
                        "scene_identifier",   "internal_toggle_maximize"});
}

PermissionManifest dialog_manifest() {
  PermissionManifest manifest;
  // The rule-made permissions for the three real commands come first, so allow-message, allow-open
  // and allow-save each allow exactly one command.
  add_rule_permissions(manifest, {"message", "open", "save"});
  // "ask" and "confirm" are no commands of their own: both are shown through `message`.
  for (std::string_view alias : {"ask", "confirm"}) {
    // Both alias pairs reuse message: allow-ask and allow-confirm allow it, and deny-ask and
    // deny-confirm deny it.
    add_command_permission(manifest, allow_id(alias), {"message"});
    add_command_permission(manifest, deny_id(alias), {}, {"message"});
  }
  // The default set lists the allow- permissions directly, so resolving it allows message, save
  // and open.
  manifest.default_set =
      make_set("default", strings({"allow-message", "allow-save", "allow-open"}));
  return manifest;
}

// The base directories of the file-system scopes: key and variable.
struct BaseDirectory {
  std::string_view key;
  std::string_view variable;
};

// Twenty-four keys, each paired with its path variable. Each key gets its own scope permissions
// and directory sets in fs_manifest, while the app key is built separately from kAppDirectories.
constexpr BaseDirectory kBaseDirectories[] = {
    {"appcache", "$APPCACHE"}, {"appconfig", "$APPCONFIG"},
    {"appdata", "$APPDATA"},   {"applocaldata", "$APPLOCALDATA"},
    {"applog", "$APPLOG"},     {"audio", "$AUDIO"},
    {"cache", "$CACHE"},       {"config", "$CONFIG"},
    {"data", "$DATA"},         {"desktop", "$DESKTOP"},
    {"document", "$DOCUMENT"}, {"download", "$DOWNLOAD"},
    {"exe", "$EXE"},           {"font", "$FONT"},
    {"home", "$HOME"},         {"localdata", "$LOCALDATA"},
    {"log", "$LOG"},           {"picture", "$PICTURE"},
    {"public", "$PUBLIC"},     {"resource", "$RESOURCE"},
    {"runtime", "$RUNTIME"},   {"temp", "$TEMP"},
    {"template", "$TEMPLATE"}, {"video", "$VIDEO"},
};

// The application's own directories stand together under the key "app", in this order.
constexpr std::string_view kAppDirectories[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA",
                                                "$APPCACHE", "$APPLOG"};

// One scope entry: a JSON object whose only member is "path".
nlohmann::json path_entry(std::string path) {
  return nlohmann::json::object({{"path", std::move(path)}});
}

// The three scope permissions of one key: plain (directory and its entries), index (the
// directory itself) and recursive (everything below it).
void add_scope_permissions(PermissionManifest& manifest, std::string_view key,
                           std::span<const std::string_view> variables) {
  std::vector<nlohmann::json> plain, index, recursive;
  for (std::string_view variable : variables) {
    const std::string dir(variable);
    plain.push_back(path_entry(dir));
    plain.push_back(path_entry(dir + "/*"));
    index.push_back(path_entry(dir));
    recursive.push_back(path_entry(dir));
    recursive.push_back(path_entry(dir + "/**"));
  }
  // The identifiers are scope-<key>, scope-<key>-index and scope-<key>-recursive, which are the
  // names add_directory_sets and the app-specific bundles refer to.
  const std::string base = "scope-" + std::string(key);
  add_permission(manifest, Permission{base, {}, {std::move(plain), std::nullopt}});
  add_permission(manifest, Permission{base + "-index", {}, {std::move(index), std::nullopt}});
  add_permission(manifest,
                 Permission{base + "-recursive", {}, {std::move(recursive), std::nullopt}});
}

// The six sets of one key, each pairing a command bundle with one of the key's scopes.
void add_directory_sets(PermissionManifest& manifest, std::string_view key) {
  struct Pattern {
    std::string_view suffix;
    std::string_view bundle;
    std::string_view scope_suffix;
  };
  // Meta sets pair read-meta with the index or recursive scope; read and write sets pair read-all
  // or write-all with the plain or recursive scope. The bundles and scopes must exist in the same
  // manifest for these sets to resolve.
  static constexpr Pattern kPatterns[] = {
      {"-meta", "read-meta", "-index"}, {"-meta-recursive", "read-meta", "-recursive"},
      {"-read", "read-all", ""},        {"-read-recursive", "read-all", "-recursive"},
      {"-write", "write-all", ""},      {"-write-recursive", "write-all", "-recursive"},
  };
  const std::string k(key);
  for (const Pattern& p : kPatterns) {
    // For the key "home" this yields allow-home-meta = {read-meta, scope-home-index} through
    // allow-home-write-recursive = {write-all, scope-home-recursive}; an empty scope suffix
    // selects the plain scope-home.
    std::string id = "allow-" + k + std::string(p.suffix);
    std::vector<std::string> members{std::string(p.bundle),
                                     "scope-" + k + std::string(p.scope_suffix)};
    manifest.permission_sets.insert_or_assign(id, make_set(id, std::move(members)));
  }
}

PermissionManifest fs_manifest() {
  PermissionManifest manifest;
  // The rule permissions come first because the hand-written ones below reuse some of their ids
  // and must be added later to replace them.
  add_rule_permissions(manifest, {"copy_file",
                                  "create",
                                  "exists",
                                  "fstat",
                                  "ftruncate",
                                  "lstat",
                                  "mkdir",
                                  "open",
                                  "read",
                                  "read_dir",
                                  "read_file",
                                  "read_text_file",
                                  "read_text_file_lines",
                                  "read_text_file_lines_next",
                                  "remove",
                                  "rename",
                                  "seek",
                                  "size",
                                  "start_accessing_security_scoped_resource",
                                  "stat",
                                  "stop_accessing_security_scoped_resource",
                                  "truncate",
                                  "unwatch",
                                  "watch",
                                  "write",
                                  "write_file",
                                  "write_text_file"});
  // Two allow- permissions carry the commands that their operation cannot work without.
  add_command_permission(manifest, "allow-read-text-file-lines",
                         {"read_text_file_lines", "read_text_file_lines_next"});
  // Replaces the rule-made allow-write-file, which allowed write_file alone, with one that also
  // allows open and write. The line above does the same for allow-read-text-file-lines.
  add_command_permission(manifest, "allow-write-file", {"write_file", "open", "write"});

  // Command bundles. The two app-specific bundles carry, as stored, the identifier of the scope
  // they go with after their commands; as a command name it matches no call.
  add_command_permission(manifest, "create-app-specific-dirs", {"mkdir", "scope-app-index"});
  add_command_permission(manifest, "read-all",
                         {"read_dir", "read_file", "read", "open", "read_text_file",
                          "read_text_file_lines", "read_text_file_lines_next", "seek", "stat",
                          "lstat", "fstat", "exists", "watch", "unwatch"});
  add_command_permission(manifest, "read-app-specific-dirs-recursive",
                         {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                          "read_text_file_lines_next", "exists", "scope-app-recursive"});
  // read-meta below differs from this bundle only by adding size.
  add_command_permission(manifest, "read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"});
  add_command_permission(manifest, "read-files",
                         {"read_file", "read", "open", "read_text_file", "read_text_file_lines",
                          "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists"});
  add_command_permission(manifest, "read-meta",
                         {"read_dir", "stat", "lstat", "fstat", "exists", "size"});
  // write-all is write-files plus mkdir.
  add_command_permission(manifest, "write-all",
                         {"mkdir", "create", "copy_file", "remove", "rename", "truncate",
                          "ftruncate", "write", "write_file", "write_text_file"});
  add_command_permission(manifest, "write-files",
                         {"create", "copy_file", "remove", "rename", "truncate", "ftruncate",
                          "write", "write_file", "write_text_file"});
  // These three permissions allow and deny nothing. They exist so that names such as the members
  // of deny-default resolve, and resolving them adds no command.
  for (std::string_view empty : {"scope", "deny-webview-data-linux", "deny-webview-data-windows"})
    add_command_permission(manifest, std::string(empty), {});

  // The app key spans all five application directories at once. This gives scope-app,
  // scope-app-index and scope-app-recursive, the ids the two app-specific bundles carry.
  add_scope_permissions(manifest, "app", kAppDirectories);
  add_directory_sets(manifest, "app");
  for (const BaseDirectory& dir : kBaseDirectories) {
    // A one-element span over the entry's own variable field; it points into the static table and
    // is only read during the call.
    add_scope_permissions(manifest, dir.key, std::span(&dir.variable, 1));
    add_directory_sets(manifest, dir.key);
  }
  manifest.permission_sets.insert_or_assign(
      "deny-default",
      make_set("deny-default", strings({"deny-webview-data-linux", "deny-webview-data-windows"})));
  // The default set pulls in the app-specific bundles and deny-default. Because deny-default's
  // members are empty, it adds no denied command.
  manifest.default_set = make_set(
      "default",
      strings({"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
  return manifest;
}

}  // namespace

// Builds a fresh map on every call. The names used here are the manifest names that member
// references and the grant list look up, and a repeated name would replace the earlier manifest.
acl::ManifestMap permission_manifests() {
  acl::ManifestMap manifests;
  const auto add = [&manifests](std::string_view name, PermissionManifest manifest) {
    manifests.insert_or_assign(std::string(name), std::move(manifest));
  };
  add(acl::kAppManifest, app_acl_manifest());
  add("core", core_manifest());
  add("core:app", core_app_manifest());
  // Each inline rule manifest puts every offered command into its default set, only in a different
  // order.
  add("core:event", rule_manifest({"emit", "emit_to", "listen", "unlisten"},
                                  {"listen", "unlisten", "emit", "emit_to"}));
  add("core:image", rule_manifest({"from_bytes", "from_path", "new", "rgba", "size"},
                                  {"new", "from_bytes", "from_path", "rgba", "size"}));
  add("core:menu", core_menu_manifest());
  add("core:path", rule_manifest({"basename", "dirname", "extname", "is_absolute", "join",
                                  "normalize", "resolve", "resolve_directory"},
                                 {"resolve_directory", "resolve", "normalize", "join", "dirname",
                                  "extname", "basename", "is_absolute"}));
  add("core:resources", rule_manifest({"close"}, {"close"}));
  add("core:tray", core_tray_manifest());
  add("core:webview", core_webview_manifest());
  add("core:window", core_window_manifest());
  add("dialog", dialog_manifest());
  add("fs", fs_manifest());
  // The default sets of process and updater cover all of their commands, but the grant list takes
  // only allow-restart from process.
  add("process", rule_manifest({"exit", "restart"}, {"exit", "restart"}));
  add("updater", rule_manifest({"check", "download", "download_and_install", "install"},
                               {"check", "download", "install", "download_and_install"}));
  return manifests;
}

}  // namespace qv::context
