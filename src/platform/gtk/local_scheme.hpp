#pragma once
#include <string>
#include <string_view>

#include "platform/bridge/page_origin.hpp"
#include "platform/gtk/webkit_compat.hpp"

namespace qv::context {
class EmbeddedAssetTable;
}

namespace qv::gtk {

using bridge::kLocalScheme;

// The asset key that a request path names: the origin's root is the placeholder page.
[[nodiscard]] std::string asset_key(std::string_view request_path);

// Serves the embedded assets under kLocalScheme on the web context. The table must outlive the
// context.
void register_local_scheme(WebKitWebContext* context, const context::EmbeddedAssetTable& assets);

}  // namespace qv::gtk
