#include "context/grants.hpp"

#include "context/permission_catalogue.hpp"

namespace qv::context {

acl::GrantSet build_grant_set(std::string_view web_app_endpoint) {
  return build_grant_set(web_app_endpoint, build_permission_manifests());
}

acl::GrantSet build_grant_set(std::string_view, const acl::ManifestMap&) {
  return {};
}

}  // namespace qv::context
