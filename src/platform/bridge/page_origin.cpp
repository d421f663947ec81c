#include "platform/bridge/page_origin.hpp"

#include "platform/web/url.hpp"

namespace qv::bridge {

acl::PageOrigin page_origin(std::string_view committed_address) {
  // The parser lower-cases the scheme, so "QUORVANE://" is the local scheme too.
  const auto address = web::parse_url(committed_address);
  if (address && address->scheme == kLocalScheme) return {acl::PageOrigin::Kind::Local, {}};
  return {acl::PageOrigin::Kind::Remote, std::string(committed_address)};
}

}  // namespace qv::bridge
