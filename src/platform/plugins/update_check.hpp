#pragma once
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/net/http_client.hpp"
#include "platform/plugins/update_manifest.hpp"
#include "platform/plugins/update_request.hpp"

namespace qv::plugins {

inline constexpr std::string_view kNoReleaseText =
    "Could not fetch a valid release JSON from the remote";
inline constexpr std::string_view kInsecureEndpointText =
    "The configured updater endpoint must use a secure protocol like `https`.";

// What the page asked of one check.
struct UpdateCheckRequest {
  std::vector<net::Header> headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> target;
  bool allow_downgrades = false;
};

// An update the check found, with what a later download needs.
struct FoundUpdate {
  std::string version;  // without the leading "v"
  std::string current_version;
  std::optional<std::string> date;
  std::optional<std::string> body;
  ReleaseDownload download;
  nlohmann::json raw;
  std::vector<net::Header> headers;  // the page's, sent again for the download
  // The origin of the endpoint the check asked: the page's credentials are meant for it alone.
  std::string headers_origin;
};

// The endpoint with "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}" filled
// in, the percent-encoded spellings ("%7B%7Btarget%7D%7D") before the literal ones.
[[nodiscard]] std::string fill_endpoint(std::string_view endpoint, const UpdaterEnvironment& env,
                                        const std::optional<std::string>& target);

// Asks the endpoints in order for a manifest and decides whether it offers an update. nullopt
// means no update; the error is the text for the page.
[[nodiscard]] std::expected<std::optional<FoundUpdate>, std::string> check_for_update(
    const std::vector<std::string>& endpoints, const UpdaterEnvironment& env,
    const UpdateCheckRequest& request);

// The page's answer: {"version","current_version","date","body","raw_json"} plus the id the page
// passes to download and install.
[[nodiscard]] std::string update_json(const FoundUpdate& update, std::uint64_t id);

}  // namespace qv::plugins
