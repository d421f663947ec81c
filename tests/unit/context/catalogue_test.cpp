/*
 * Checks the permission catalogue that permission_manifests returns: which manifests exist, how
 * many permissions and sets each holds, the contents and order of the default sets, the command
 * lists of rule-made and hand-listed permissions, and the directory scopes of fs. The catalogue is
 * built once into a function-local static and read through small helpers that look entries up with
 * at(). Maps are iterated in byte order, so every positional check depends on keys sorting by
 * their byte values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "context/permission_catalogue.hpp"

namespace qv::context {
namespace {

using acl::ManifestMap;
using acl::Permission;
using acl::PermissionManifest;
using Strings = std::vector<std::string>;

// Built on first use and shared by every test, so the catalogue is built only once per run.
const ManifestMap& catalogue() {
  static const ManifestMap manifests = permission_manifests();
  return manifests;
}

const PermissionManifest& manifest(const std::string& name) {
  return catalogue().at(name);
}
const Permission& permission(const std::string& m, const std::string& id) {
  return manifest(m).permissions.at(id);
}
// Collects keys in the map's iteration order, which the byte-order tests compare against.
Strings keys_of(const auto& map) {
  Strings keys;
  for (const auto& [key, value] : map) keys.push_back(key);
  return keys;
}
// Each scope entry must be an object with only a path key; the paths are returned in list order.
Strings paths_of(const std::vector<nlohmann::json>& entries) {
  Strings paths;
  for (const nlohmann::json& entry : entries) {
    EXPECT_EQ(entry.size(), 1u);
    paths.push_back(entry.at("path").get<std::string>());
  }
  return paths;
}

TEST(Catalogue, ManifestsInByteOrderWithTheirCounts) {
  struct Row {
    std::string name;
    std::size_t permissions, sets;
    int default_members;  // -1: no default set
  };
  // Rows must follow the catalogue's own order, since the loop pairs them by position; __app-acl__
  // comes first because underscore sorts before lower-case letters, and core comes before core:app
  // because it is a prefix of it.
  const std::vector<Row> rows = {
      {"__app-acl__", 6, 0, -1},  {"core", 0, 0, 9},           {"core:app", 30, 0, 8},
      {"core:event", 8, 0, 4},    {"core:image", 10, 0, 5},    {"core:menu", 44, 0, 22},
      {"core:path", 16, 0, 8},    {"core:resources", 2, 0, 1}, {"core:tray", 24, 0, 12},
      {"core:webview", 36, 0, 4}, {"core:window", 156, 0, 28}, {"dialog", 10, 0, 3},
      {"fs", 140, 151, 3},        {"process", 4, 0, 2},        {"updater", 8, 0, 4},
  };
  // Checking the size first keeps rows[i++] in range in the loop below.
  ASSERT_EQ(catalogue().size(), rows.size());
  std::size_t i = 0, permissions = 0, sets = 0;
  for (const auto& [name, m] : catalogue()) {
    const Row& row = rows[i++];
    SCOPED_TRACE(name);
    EXPECT_EQ(name, row.name);
    EXPECT_EQ(m.permissions.size(), row.permissions);
    EXPECT_EQ(m.permission_sets.size(), row.sets);
    if (row.default_members < 0) {
      EXPECT_FALSE(m.default_set.has_value());  // absent, not empty
    } else {
      ASSERT_TRUE(m.default_set.has_value());
      EXPECT_EQ(m.default_set->identifier, "default");
      EXPECT_EQ(m.default_set->members.size(), static_cast<std::size_t>(row.default_members));
      // The default set is held apart from both maps, so neither may hold an entry named default.
      EXPECT_FALSE(m.permissions.contains("default"));
      EXPECT_FALSE(m.permission_sets.contains("default"));
    }
    permissions += m.permissions.size();
    sets += m.permission_sets.size();
  }
  // Totals across all manifests: 494 permissions, and 151 sets, all of them in fs.
  EXPECT_EQ(permissions, 494u);
  EXPECT_EQ(sets, 151u);
}

TEST(Catalogue, RuleMadePermissionsHoldOneCommandAndNoScope) {
  for (const auto& [name, m] : catalogue()) {
    // Only __app-acl__ and the core manifests are made by rule; the others are covered by the
    // exceptions test.
    if (name != "__app-acl__" && !name.starts_with("core")) continue;
    for (const auto& [id, p] : m.permissions) {
      SCOPED_TRACE(name + " " + id);
      EXPECT_EQ(id, p.identifier);
      const bool allow = id.starts_with("allow-");
      // The identifier prefix decides which list must hold the single command and which must be
      // empty.
      const Strings& listed = allow ? p.commands.allow : p.commands.deny;
      ASSERT_EQ(listed.size(), 1u);
      EXPECT_TRUE((allow ? p.commands.deny : p.commands.allow).empty());
      // The identifier is the prefix plus the command with underscores turned into hyphens, so
      // set_show_menu_on_left_click gives deny-set-show-menu-on-left-click.
      std::string expected = listed[0];
      for (char& c : expected)
        if (c == '_') c = '-';
      EXPECT_EQ(id, (allow ? "allow-" : "deny-") + expected);
      // Rule-made permissions carry neither an allow nor a deny scope list.
      EXPECT_FALSE(p.scope.allow.has_value());
      EXPECT_FALSE(p.scope.deny.has_value());
    }
  }
  EXPECT_EQ(permission("core:menu", "allow-set-as-windows-menu-for-nsapp").commands.allow,
            Strings{"set_as_windows_menu_for_nsapp"});
  EXPECT_EQ(permission("core:tray", "deny-set-show-menu-on-left-click").commands.deny,
            Strings{"set_show_menu_on_left_click"});
  // The expected command comes from kShellVersionCommand, so the test follows that constant.
  EXPECT_EQ(permission("core:app", "allow-shell-version").commands.allow,
            Strings{std::string(kShellVersionCommand)});
}

TEST(Catalogue, DefaultSetsKeepTheirListedOrder) {
  // Dereferences default_set directly, so it is used only on manifests that have one.
  const auto members = [](const std::string& m) { return manifest(m).default_set->members; };
  EXPECT_EQ(members("core"),
            (Strings{"core:path:default", "core:event:default", "core:window:default",
                     "core:webview:default", "core:app:default", "core:image:default",
                     "core:resources:default", "core:menu:default", "core:tray:default"}));
  // The core manifest holds no permissions of its own, only a default set that names the other
  // manifests' defaults in full.
  EXPECT_TRUE(manifest("core").permissions.empty());
  // Order is as listed, not sorted: allow-shell-version sits between allow-name and
  // allow-identifier.
  EXPECT_EQ(members("core:app"),
            (Strings{"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
                     "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                     "allow-supports-multiple-windows"}));
  EXPECT_EQ(members("core:menu").front(), "allow-new");
  EXPECT_EQ(members("core:path").front(), "allow-resolve-directory");
  EXPECT_EQ(members("core:webview"),
            (Strings{"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                     "allow-internal-toggle-devtools"}));
  EXPECT_EQ(members("core:window").front(), "allow-get-all-windows");
  EXPECT_EQ(members("core:window").back(), "allow-internal-toggle-maximize");
  EXPECT_EQ(members("dialog"), (Strings{"allow-message", "allow-save", "allow-open"}));
  EXPECT_EQ(members("process"), (Strings{"allow-exit", "allow-restart"}));
  EXPECT_EQ(members("updater"), (Strings{"allow-check", "allow-download", "allow-install",
                                         "allow-download-and-install"}));
  // The fs default mixes two permissions with the set deny-default.
  EXPECT_EQ(members("fs"), (Strings{"create-app-specific-dirs", "read-app-specific-dirs-recursive",
                                    "deny-default"}));
  // Every default set and every permission set has an empty description.
  for (const auto& [name, m] : catalogue()) {
    if (m.default_set) {
      EXPECT_EQ(m.default_set->description, "") << name;
    }
    for (const auto& [id, set] : m.permission_sets) EXPECT_EQ(set.description, "") << id;
  }
}

TEST(Catalogue, PermissionMapsInByteOrder) {
  const Strings window = keys_of(manifest("core:window").permissions);
  // Keys sort bytewise, so the 78 allow- entries of core:window fill indices 0 to 77 and the deny-
  // entries follow from 78.
  EXPECT_EQ(window.front(), "allow-activity-name");
  EXPECT_EQ(window[77], "allow-unminimize");
  EXPECT_EQ(window[78], "deny-activity-name");
  EXPECT_EQ(window.back(), "deny-unminimize");
  EXPECT_EQ(keys_of(manifest("updater").permissions),
            (Strings{"allow-check", "allow-download", "allow-download-and-install", "allow-install",
                     "deny-check", "deny-download", "deny-download-and-install", "deny-install"}));

  const Strings fs = keys_of(manifest("fs").permissions);
  ASSERT_EQ(fs.size(), 140u);
  // The fs ids sort into blocks: 27 allow- entries, create-app-specific-dirs at 27, deny- entries
  // from 28 to 56, then the read-, scope- and write- entries.
  for (std::size_t i = 0; i < 27; ++i) EXPECT_TRUE(fs[i].starts_with("allow-")) << fs[i];
  EXPECT_EQ(fs[27], "create-app-specific-dirs");
  for (std::size_t i = 28; i < 57; ++i) EXPECT_TRUE(fs[i].starts_with("deny-")) << fs[i];
  EXPECT_EQ(Strings(fs.begin() + 57, fs.begin() + 62),
            (Strings{"read-all", "read-app-specific-dirs-recursive", "read-dirs", "read-files",
                     "read-meta"}));
  EXPECT_EQ(
      Strings(fs.begin() + 62, fs.begin() + 67),
      (Strings{"scope", "scope-app", "scope-app-index", "scope-app-recursive", "scope-appcache"}));
  EXPECT_EQ(fs[137], "scope-video-recursive");
  EXPECT_EQ(fs[138], "write-all");
  EXPECT_EQ(fs[139], "write-files");
}

TEST(Catalogue, ExceptionsToTheIdentifierRule) {
  struct Row {
    std::string manifest, id;
    Strings allow, deny;
  };
  // These permissions break the one-command rule: ask and confirm map to message; some fs allows
  // pull in companion commands while their deny lists only the main one; and scope and the
  // webview-data denies list nothing.
  const std::vector<Row> rows = {
      {"dialog", "allow-ask", {"message"}, {}},
      {"dialog", "allow-confirm", {"message"}, {}},
      {"dialog", "deny-ask", {}, {"message"}},
      {"dialog", "deny-confirm", {}, {"message"}},
      {"fs", "allow-write-file", {"write_file", "open", "write"}, {}},
      {"fs", "deny-write-file", {}, {"write_file"}},
      {"fs",
       "allow-read-text-file-lines",
       {"read_text_file_lines", "read_text_file_lines_next"},
       {}},
      {"fs", "deny-read-text-file-lines", {}, {"read_text_file_lines"}},
      {"fs", "allow-read-text-file-lines-next", {"read_text_file_lines_next"}, {}},
      {"fs", "allow-read-dir", {"read_dir"}, {}},
      // Stored as they stand: a scope identifier after the commands.
      {"fs", "create-app-specific-dirs", {"mkdir", "scope-app-index"}, {}},
      {"fs",
       "read-app-specific-dirs-recursive",
       {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "exists", "scope-app-recursive"},
       {}},
      {"fs",
       "write-files",
       {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
        "write_text_file"},
       {}},
      {"fs", "read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}, {}},
      {"fs", "scope", {}, {}},
      {"fs", "deny-webview-data-linux", {}, {}},
      {"fs", "deny-webview-data-windows", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.manifest + " " + row.id);
    const Permission& p = permission(row.manifest, row.id);
    EXPECT_EQ(p.commands.allow, row.allow);
    EXPECT_EQ(p.commands.deny, row.deny);
    // scope- permissions skip this check because they carry scope lists, which the next test
    // examines.
    if (!row.id.starts_with("scope-")) {
      EXPECT_FALSE(p.scope.allow.has_value());
      EXPECT_FALSE(p.scope.deny.has_value());
    }
  }
  EXPECT_EQ(permission("fs", "write-all").commands.allow.front(), "mkdir");
  // write-all lists ten commands, starting with mkdir.
  EXPECT_EQ(permission("fs", "write-all").commands.allow.size(), 10u);
}

TEST(Catalogue, DirectoryScopesAndSets) {
  // Scope permissions list no commands and never a deny scope; a missing allow scope shows as
  // <absent>, so a failed comparison stays readable.
  const auto scope = [](const std::string& id) {
    const Permission& p = permission("fs", id);
    EXPECT_TRUE(p.commands.allow.empty() && p.commands.deny.empty()) << id;
    EXPECT_FALSE(p.scope.deny.has_value()) << id;
    return p.scope.allow ? paths_of(*p.scope.allow) : Strings{"<absent>"};
  };
  EXPECT_EQ(scope("scope-appconfig"), (Strings{"$APPCONFIG", "$APPCONFIG/*"}));
  EXPECT_EQ(scope("scope-appconfig-index"), (Strings{"$APPCONFIG"}));
  EXPECT_EQ(scope("scope-applocaldata-recursive"), (Strings{"$APPLOCALDATA", "$APPLOCALDATA/**"}));
  EXPECT_EQ(scope("scope-log"), (Strings{"$LOG", "$LOG/*"}));
  EXPECT_EQ(scope("scope-applog"), (Strings{"$APPLOG", "$APPLOG/*"}));
  EXPECT_EQ(scope("scope-data-index"), (Strings{"$DATA"}));
  EXPECT_EQ(scope("scope-appdata-index"), (Strings{"$APPDATA"}));
  // scope-app-index covers five app directories, and scope-app pairs each with its children, ten
  // entries in all.
  EXPECT_EQ(scope("scope-app-index"),
            (Strings{"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
  EXPECT_EQ(scope("scope-app"),
            (Strings{"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                     "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}));
  EXPECT_EQ(scope("scope-app-recursive").back(), "$APPLOG/**");

  // Scope lists are present only where they hold entries: 75 permissions, none present-empty.
  std::size_t scoped = 0;
  // Counts the permissions with an allow scope across every manifest; each list holds between 1
  // and 10 paths, 10 being the size of scope-app.
  for (const auto& [name, m] : catalogue())
    for (const auto& [id, p] : m.permissions) {
      EXPECT_FALSE(p.scope.deny.has_value()) << id;
      if (!p.scope.allow) continue;
      ++scoped;
      EXPECT_GE(p.scope.allow->size(), 1u) << id;
      EXPECT_LE(p.scope.allow->size(), 10u) << id;
    }
  EXPECT_EQ(scoped, 75u);

  const auto& sets = manifest("fs").permission_sets;
  const auto members = [&](const std::string& id) { return sets.at(id).members; };
  // Each named fs set pairs a command permission such as read-meta with a scope permission.
  EXPECT_EQ(members("allow-video-meta"), (Strings{"read-meta", "scope-video-index"}));
  EXPECT_EQ(members("allow-video-read"), (Strings{"read-all", "scope-video"}));
  EXPECT_EQ(members("allow-app-meta"), (Strings{"read-meta", "scope-app-index"}));
  EXPECT_EQ(members("allow-appconfig-write-recursive"),
            (Strings{"write-all", "scope-appconfig-recursive"}));
  EXPECT_EQ(members("allow-temp-meta-recursive"), (Strings{"read-meta", "scope-temp-recursive"}));
  EXPECT_EQ(members("deny-default"),
            (Strings{"deny-webview-data-linux", "deny-webview-data-windows"}));
  // deny-default exists only as a set, never as a permission.
  EXPECT_FALSE(manifest("fs").permissions.contains("deny-default"));
  // Set keys sort bytewise too, with allow-app-meta first and deny-default last.
  EXPECT_EQ(sets.begin()->first, "allow-app-meta");
  EXPECT_EQ(sets.rbegin()->first, "deny-default");
  // Every member of every fs set names a permission or set of the same manifest.
  for (const auto& [id, set] : sets)
    for (const std::string& member : set.members)
      EXPECT_TRUE(manifest("fs").permissions.contains(member) || sets.contains(member)) << member;
}

}  // namespace
}  // namespace qv::context
