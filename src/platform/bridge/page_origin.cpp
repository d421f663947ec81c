#include "platform/bridge/page_origin.hpp"

#include "platform/web/url.hpp"

namespace qv::bridge {

acl::PageOrigin page_origin(std::string_view committed_address,
                            const std::optional<std::string>& local_origin) {
  // The parser lower-cases the scheme, so "QUORVANE://" is the local scheme too.
  const auto address = web::parse_url(committed_address);
  if (address && address->scheme == kLocalScheme) return {acl::PageOrigin::Kind::Local, {}};
  // The whole origin must match: scheme, host and port, whatever the user part says. Opaque
  // origins ("null") are all alike and never the application's own.
  if (address && local_origin && *local_origin != "null" && address->origin() == *local_origin)
    return {acl::PageOrigin::Kind::Local, {}};
  return {acl::PageOrigin::Kind::Remote, std::string(committed_address)};
}

}  // namespace qv::bridge
