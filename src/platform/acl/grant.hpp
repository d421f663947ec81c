#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/acl/byte_order.hpp"
#include "platform/web/glob.hpp"
#include "platform/web/url_pattern.hpp"

namespace qv::acl {

// Which pages a grant entry admits.
struct GrantOrigin {
  // The pages the shell itself serves from the embedded assets.
  struct Local {};
  // Remote pages whose address matches the pattern; the text is kept beside its compiled form,
  // which is read-only and shared by the entries compiled from the same text.
  struct Remote {
    std::string url_pattern_text;
    std::shared_ptr<const web::UrlPattern> url_pattern;
  };
  std::variant<Local, Remote> value;

  [[nodiscard]] bool is_local() const noexcept { return std::holds_alternative<Local>(value); }
  [[nodiscard]] const Remote* remote() const noexcept { return std::get_if<Remote>(&value); }
};

struct GrantEntry {
  std::optional<std::uint64_t> scope_id;
  std::vector<web::GlobPattern> window_patterns;
  std::vector<web::GlobPattern> webview_patterns;
  GrantOrigin origin;
};

using ScopeEntries = std::vector<nlohmann::json>;

struct GrantSet {
  ByteMap<std::vector<GrantEntry>> allowed_commands;
  ByteMap<std::vector<GrantEntry>> denied_commands;
  std::map<std::uint64_t, ScopeEntries> command_scopes;
  ByteMap<ScopeEntries> global_scopes;
  // Whether the program's own (non-"plugin:") commands need a grant like plug-in commands.
  bool checks_app_commands = true;
};

}  // namespace qv::acl
