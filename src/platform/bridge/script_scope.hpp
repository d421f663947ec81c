#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/acl/grant.hpp"

namespace qv::bridge {

// The pages that get the bridge's scripts: those whose origin some grant admits. A page outside
// them has no road to the program at all; inside them the per-call grant check still decides
// every call.
struct ScriptScope {
  // An origin of remote grants, as a page's location shows it.
  struct Origin {
    std::string scheme;               // "https"
    std::string host;                 // the serialized host: "app.example.com", "127.0.0.1"
    std::optional<std::string> port;  // "" for the scheme's default port; nullopt for any port
    friend bool operator==(const Origin&, const Origin&) = default;
  };

  // The web view's URI patterns ("scheme://host/*") for injecting the scripts. They cannot name
  // a port, so the scripts check `local`, `local_origins` and `remote` themselves before they
  // offer anything. Empty: the scripts go into no page at all.
  std::vector<std::string> uri_patterns;
  bool local = false;  // the pages of the local scheme
  // Origins whose pages count as local beside the local scheme: the development server's in a
  // development build, none in any other. Each with its exact port.
  std::vector<Origin> local_origins;
  std::vector<Origin> remote;
};

// The scope of the grants: the local scheme when a grant admits local pages, and the origin of
// every remote grant. Fails closed: when a remote grant's URL pattern is not a plain scheme and
// host (with a fixed port or none), no page gets the scripts. `local_origin` (an origin's
// serialization, "http://127.0.0.1:47420") joins the local scheme when a grant admits local
// pages; one that is not a tuple origin joins nothing.
[[nodiscard]] ScriptScope bridge_script_scope(
    const acl::GrantSet& grants, const std::optional<std::string>& local_origin = std::nullopt);

}  // namespace qv::bridge
