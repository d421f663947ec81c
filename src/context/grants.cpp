/*
 * Resolves a fixed list of permissions in force into command keys and turns them into the main
 * window's grant set. Resolver walks the catalogue: a permission adds its allowed and denied
 * commands, while a set or default set is followed member by member, possibly into other
 * manifests. Each resulting key then gets two grant entries, one for the local origin and one for
 * a remote pattern built from the endpoint.
 */
#include "context/grants.hpp"

#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "context/identity.hpp"
#include "context/permission_catalogue.hpp"

namespace qv::context {
namespace {

// The permissions and sets in force for the main window, by manifest.
struct InForce {
  std::string_view manifest;
  std::string_view identifier;
};

// These are resolved in this order, and "default" means the manifest's default set. For example,
// {"fs", "allow-write-file"} yields the fs keys of write_file, open and write.
constexpr InForce kInForce[] = {
    {"core", "default"},
    {"dialog", "allow-save"},
    {"fs", "allow-write-file"},
    {"process", "allow-restart"},
    {"updater", "default"},
    {acl::kAppManifest, "allow-desktop-runtime-info"},
    {acl::kAppManifest, "allow-extract-xiaohongshu-note"},
    {acl::kAppManifest, "allow-read-dropped-image"},
};

using KeySet = std::set<std::string, acl::ByteLess>;

// Collects the command keys that a permission, a set or a default set allows and denies,
// following set members into other manifests.
class Resolver {
 public:
  // Keeps only a reference, so the map must outlive the resolver.
  explicit Resolver(const acl::ManifestMap& manifests) : manifests_(manifests) {}

  void resolve(std::string_view manifest_name, std::string_view identifier, int depth = 0) {
    // Sets nest a level or two; anything deeper is a reference cycle.
    if (depth > 8) fail("permission sets nest too deeply at ", manifest_name, identifier);
    const auto manifest = manifests_.find(manifest_name);
    if (manifest == manifests_.end()) fail("unknown manifest ", manifest_name, identifier);
    const acl::PermissionManifest& m = manifest->second;

    const acl::PermissionSet* set = nullptr;
    // This is checked first, so "default" always means the default set, even if a permission or
    // set had that name.
    if (identifier == "default") {
      if (!m.default_set) fail("no default set in ", manifest_name, identifier);
      set = &*m.default_set;
    } else if (const auto p = m.permissions.find(identifier); p != m.permissions.end()) {
      for (const std::string& command : p->second.commands.allow)
        allowed.insert(acl::command_key(manifest_name, command));
      for (const std::string& command : p->second.commands.deny)
        denied.insert(acl::command_key(manifest_name, command));
      // A permission is a leaf: nothing below it is followed.
      return;
    } else if (const auto s = m.permission_sets.find(identifier); s != m.permission_sets.end()) {
      set = &s->second;
    } else {
      fail("unknown permission ", manifest_name, identifier);
    }
    // set is non-null here, because every other branch either returned or threw through the
    // noreturn fail.
    for (const std::string& member : set->members) {
      const acl::MemberReference ref = acl::parse_member_reference(member);
      // A member without a manifest part stays in the current manifest. A reference cycle only
      // ends by reaching the depth limit and throwing.
      resolve(ref.manifest.empty() ? manifest_name : ref.manifest, ref.identifier, depth + 1);
    }
  }

  // These are sets, so a command reached along several paths is kept once; the same key may sit in
  // both sets.
  KeySet allowed;
  KeySet denied;

 private:
  [[noreturn]] static void fail(std::string_view what, std::string_view manifest,
                                std::string_view identifier) {
    throw std::runtime_error("grant resolution: " + std::string(what) + std::string(manifest) +
                             " (" + std::string(identifier) + ")");
  }

  const acl::ManifestMap& manifests_;
};

web::GlobPattern compile_glob(std::string_view text) {
  auto glob = web::GlobPattern::compile(text);
  if (!glob) throw std::runtime_error("invalid window pattern " + std::string(text));
  return std::move(*glob);
}

std::vector<acl::GrantEntry> entries_for(const web::GlobPattern& window,
                                         const acl::GrantOrigin::Remote& remote) {
  std::vector<acl::GrantEntry> entries;
  entries.reserve(2);
  // Both entries are limited to the main window's pattern; only the origin differs.
  entries.push_back({std::nullopt, {window}, {}, {acl::GrantOrigin::Local{}}});
  entries.push_back({std::nullopt, {window}, {}, {remote}});
  return entries;
}

}  // namespace

web::UrlPatternInit widen_remote_pattern(web::UrlPatternInit init) {
  // A fresh string rather than assigning into the old one: g++ 12 at -O2 mistakes the latter
  // for an overlapping copy (-Wrestrict).
  const auto open = [](std::optional<std::string>& component, bool root_too) {
    // For the pathname, "/" counts as empty too, so an endpoint root still matches every path; an
    // opened component becomes "*".
    if (!component || component->empty() || (root_too && *component == "/"))
      component.emplace(1, '*');
  };
  open(init.search, false);
  open(init.hash, false);
  open(init.pathname, true);
  return init;
}

acl::GrantOrigin::Remote remote_origin(std::string_view web_app_endpoint) {
  std::string text(web_app_endpoint);
  text += "/*";
  auto init = web::parse_constructor_string(text);
  if (!init) throw std::runtime_error("invalid remote URL pattern " + text);
  auto pattern = web::UrlPattern::compile(widen_remote_pattern(std::move(*init)));
  if (!pattern) throw std::runtime_error("unsupported remote URL pattern " + text);
  // The compiled pattern is shared and const, so the copies that entries_for makes for every
  // command all use one pattern.
  return {std::move(text), std::make_shared<const web::UrlPattern>(std::move(*pattern))};
}

acl::GrantSet build_grant_set(std::string_view web_app_endpoint) {
  return build_grant_set(web_app_endpoint, permission_manifests());
}

acl::GrantSet build_grant_set(std::string_view web_app_endpoint,
                              const acl::ManifestMap& manifests) {
  Resolver resolver(manifests);
  for (const InForce& grant : kInForce) resolver.resolve(grant.manifest, grant.identifier);

  const web::GlobPattern window = compile_glob(kMainWindowLabel);
  const acl::GrantOrigin::Remote remote = remote_origin(web_app_endpoint);

  acl::GrantSet grants;
  for (const std::string& key : resolver.allowed)
    grants.allowed_commands.insert_or_assign(key, entries_for(window, remote));
  for (const std::string& key : resolver.denied)
    grants.denied_commands.insert_or_assign(key, entries_for(window, remote));
  grants.checks_app_commands = true;
  return grants;
}

}  // namespace qv::context
