#include "context/permission_catalogue.hpp"

namespace qv::context {

acl::ManifestMap build_permission_manifests() {
  return {};
}

}  // namespace qv::context
