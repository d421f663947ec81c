#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/acl/grant.hpp"

namespace qv::bridge {

// The web view's URI patterns ("scheme://host/*") of the pages that some grant admits: the local
// scheme, and the scheme and host of every remote grant. The bridge's scripts go only into those
// pages, so a page that no grant admits has no road to the program at all. The web view's
// patterns cannot name a port; the per-call grant check still decides every call. nullopt when a
// remote pattern is not a plain scheme and host (then the scripts go everywhere and only the
// per-call check stands).
[[nodiscard]] std::optional<std::vector<std::string>> bridge_script_scope(
    const acl::GrantSet& grants);

}  // namespace qv::bridge
