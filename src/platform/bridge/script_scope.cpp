#include "platform/bridge/script_scope.hpp"

#include <algorithm>

#include "platform/bridge/page_origin.hpp"
#include "platform/web/url.hpp"
#include "platform/web/url_pattern.hpp"

namespace qv::bridge {
namespace {

bool all_digits(const std::string& text) {
  return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// The origin that a compiled pattern admits, when its protocol and hostname are plain text and
// its port is plain digits, empty (the default port) or left open.
std::optional<ScriptScope::Origin> plain_origin(const web::UrlPattern& pattern) {
  const auto plain = [](const std::string& part) {
    return !part.empty() && part.find_first_of("*:{}()?+\\[]") == std::string::npos;
  };
  if (!plain(pattern.protocol()) || !plain(pattern.hostname())) return std::nullopt;
  const std::string& port = pattern.port();
  const bool any_port = port == "*";
  if (!any_port && !all_digits(port)) return std::nullopt;
  // Read through the URL parser, so that the host and port are in the form a page's location
  // has them: lower case, IDNA applied, the default port left out.
  std::string address = pattern.protocol() + "://" + pattern.hostname();
  if (!any_port && !port.empty()) address += ":" + port;
  const auto url = web::parse_url(address + "/");
  if (!url || !url->host || url->host->empty()) return std::nullopt;
  return ScriptScope::Origin{url->scheme, *url->host,
                             any_port ? std::nullopt : std::optional(url->port_text())};
}

// The origin of a tuple origin's serialization, with its exact port.
std::optional<ScriptScope::Origin> exact_origin(const std::string& serialized) {
  const auto url = web::parse_url(serialized + "/");
  if (!url || !url->host || url->host->empty() || url->origin() != serialized) return std::nullopt;
  return ScriptScope::Origin{url->scheme, *url->host, url->port_text()};
}

}  // namespace

ScriptScope bridge_script_scope(const acl::GrantSet& grants,
                                const std::optional<std::string>& local_origin) {
  ScriptScope scope;
  for (const auto& [key, entries] : grants.allowed_commands)
    for (const auto& entry : entries) {
      const auto* remote = entry.origin.remote();
      if (!remote) {
        scope.local = true;
        continue;
      }
      auto origin = remote->url_pattern ? plain_origin(*remote->url_pattern) : std::nullopt;
      if (!origin) return {};
      if (std::ranges::find(scope.remote, *origin) == scope.remote.end())
        scope.remote.push_back(std::move(*origin));
    }
  if (scope.local) {
    scope.uri_patterns.push_back(std::string(kLocalScheme) + "://*/*");
    if (auto origin = local_origin ? exact_origin(*local_origin) : std::nullopt)
      scope.local_origins.push_back(std::move(*origin));
  }
  for (const auto& origin : scope.local_origins)
    scope.uri_patterns.push_back(origin.scheme + "://" + origin.host + "/*");
  for (const auto& origin : scope.remote) {
    std::string pattern = origin.scheme + "://" + origin.host + "/*";
    if (std::ranges::find(scope.uri_patterns, pattern) == scope.uri_patterns.end())
      scope.uri_patterns.push_back(std::move(pattern));
  }
  return scope;
}

}  // namespace qv::bridge
