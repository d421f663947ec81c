#include "platform/gtk/script_scope.hpp"

#include <algorithm>

#include "platform/gtk/local_scheme.hpp"
#include "platform/gtk/webkit_compat.hpp"

namespace qv::gtk {
namespace {

// "scheme://host/*" for a pattern text whose scheme and host hold no pattern syntax.
std::optional<std::string> scheme_and_host(const std::string& pattern_text) {
  gchar* scheme = nullptr;
  gchar* host = nullptr;
  const bool split = g_uri_split(pattern_text.c_str(), G_URI_FLAGS_NONE, &scheme, nullptr, &host,
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
  std::string s = take_gstring(scheme), h = take_gstring(host);
  const auto plain = [](const std::string& part) {
    return !part.empty() && part.find_first_of("*:{}()?+\\") == std::string::npos;
  };
  if (!split || !plain(s) || !plain(h)) return std::nullopt;
  return s + "://" + h + "/*";
}

}  // namespace

std::optional<std::vector<std::string>> bridge_script_scope(const acl::GrantSet& grants) {
  std::vector<std::string> scope{std::string(kLocalScheme) + "://*/*"};
  for (const auto& [key, entries] : grants.allowed_commands)
    for (const auto& entry : entries) {
      const auto* remote = entry.origin.remote();
      if (!remote) continue;
      auto pattern = scheme_and_host(remote->url_pattern_text);
      if (!pattern) return std::nullopt;
      if (std::ranges::find(scope, *pattern) == scope.end()) scope.push_back(std::move(*pattern));
    }
  return scope;
}

}  // namespace qv::gtk
