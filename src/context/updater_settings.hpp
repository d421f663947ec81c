#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv::context {

// What the self-update facility is configured with, stored in the plug-in settings under
// "updater".
struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;  // the minisign public key file's whole text, Base64-encoded
};

// The update manifest's address under the web app's endpoint; the facility fills in the
// placeholders on every check.
[[nodiscard]] std::string update_endpoint(std::string_view web_app_endpoint);

// The program's settings: the one endpoint under the web app's endpoint and the compiled-in key.
[[nodiscard]] UpdaterSettings updater_settings(std::string_view web_app_endpoint);

// The settings as the facility reads them: exactly "endpoints" and "pubkey", in that order.
[[nodiscard]] nlohmann::json to_json(const UpdaterSettings& settings);

}  // namespace qv::context
