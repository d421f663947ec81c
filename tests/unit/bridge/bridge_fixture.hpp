#pragma once
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/grants.hpp"
#include "platform/acl/permission_authority.hpp"
#include "platform/app/command_request.hpp"

namespace qv::bridge::testing {

inline constexpr std::string_view kEndpoint = "https://app.quorvane.com";

// A grant set admitting each key to the window "main", from the local origin and from HTTPS
// pages under kEndpoint, as the program's own grants do.
inline acl::GrantSet grants_for(std::initializer_list<std::string_view> keys) {
  acl::GrantSet grants;
  for (std::string_view key : keys) {
    auto& entries = grants.allowed_commands[std::string(key)];
    for (bool local : {true, false}) {
      acl::GrantEntry entry;
      entry.window_patterns.push_back(*web::GlobPattern::compile("main"));
      if (local)
        entry.origin.value = acl::GrantOrigin::Local{};
      else
        entry.origin.value = context::remote_origin(kEndpoint);
      entries.push_back(std::move(entry));
    }
  }
  return grants;
}

// One call's answer, recorded as the page would receive it.
struct Answer {
  std::optional<std::string> resolved;
  std::optional<nlohmann::json> rejected;

  friend bool operator==(const Answer&, const Answer&) = default;
};

inline Answer resolved(std::string text) {
  return {std::move(text), std::nullopt};
}
inline Answer rejected(std::string text) {
  return {std::nullopt, nlohmann::json(std::move(text))};
}

inline app::ResponderPtr recording_responder(Answer& answer) {
  return std::make_shared<app::Responder>(
      [&answer](std::string text) { answer.resolved = text; },
      [&answer](nlohmann::json value) { answer.rejected = std::move(value); });
}

inline acl::PageOrigin local_page() {
  return {acl::PageOrigin::Kind::Local, {}};
}
inline acl::PageOrigin remote_page(std::string address) {
  return {acl::PageOrigin::Kind::Remote, std::move(address)};
}

inline void PrintTo(const Answer& answer, std::ostream* out) {
  if (answer.resolved) *out << "resolved " << *answer.resolved;
  if (answer.rejected) *out << "rejected " << answer.rejected->dump();
  if (!answer.resolved && !answer.rejected) *out << "unanswered";
}

}  // namespace qv::bridge::testing
