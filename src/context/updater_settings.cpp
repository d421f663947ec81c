/*
 * Builds the self-update settings from the web app's endpoint and the compiled-in Base64 key, and
 * renders them as the JSON object the update facility reads.
 */
#include "context/updater_settings.hpp"

#include "context/embedded_constants.hpp"

namespace qv::context {

std::string update_endpoint(std::string_view web_app_endpoint) {
  // An endpoint E gives "E/downloads/latest-{{target}}-{{arch}}.json", with the braces left
  // literal.
  return std::string(web_app_endpoint) + "/downloads/latest-{{target}}-{{arch}}.json";
}

UpdaterSettings updater_settings(std::string_view web_app_endpoint) {
  return {.endpoints = {update_endpoint(web_app_endpoint)},
          .pubkey = std::string(kUpdateSigningKeyBase64)};
}

nlohmann::json to_json(const UpdaterSettings& settings) {
  return nlohmann::json{{"endpoints", settings.endpoints}, {"pubkey", settings.pubkey}};
}

}  // namespace qv::context
