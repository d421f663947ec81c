#include "platform/bridge/script_scope.hpp"

#include <algorithm>

#include "platform/bridge/page_origin.hpp"
#include "platform/web/url.hpp"
#include "platform/web/url_pattern.hpp"

namespace qv::bridge {
namespace {

// "scheme://host/*" for a pattern text whose scheme and host hold no pattern syntax.
std::optional<std::string> scheme_and_host(const std::string& pattern_text) {
  const auto init = web::parse_constructor_string(pattern_text);
  if (!init || !init->protocol || !init->hostname) return std::nullopt;
  const auto plain = [](const std::string& part) {
    return !part.empty() && part.find_first_of("*:{}()?+\\") == std::string::npos;
  };
  if (!plain(*init->protocol) || !plain(*init->hostname)) return std::nullopt;
  return *init->protocol + "://" + *init->hostname + "/*";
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

}  // namespace qv::bridge
