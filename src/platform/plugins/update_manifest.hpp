#pragma once
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/web/semver.hpp"
#include "platform/web/url.hpp"

namespace qv::plugins {

inline constexpr std::string_view kNoUrlText =
    "the `url` field was not set on the updater response";
inline constexpr std::string_view kNoSignatureText =
    "the `signature` field was not set on the updater response";
inline constexpr std::string_view kPubDatePrefix = "invalid value for `pub_date`: ";
inline constexpr std::string_view kManifestTooDeepText =
    "the update manifest nests arrays and objects more than 512 levels deep";

// Where one installer is and the Base64 text of its minisign signature file.
struct ReleaseDownload {
  web::Url url;
  std::string signature;
};

// The update manifest the maker's server answers. Entries of "platforms" are complete: an entry
// without a URL or signature makes the manifest invalid.
struct UpdateManifest {
  web::SemVer version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;  // an RFC 3339 date-time, as sent
  std::optional<std::map<std::string, ReleaseDownload>> platforms;
  std::optional<web::Url> url;  // only read when there is no "platforms"
  std::optional<std::string> signature;
  nlohmann::json raw;  // the whole manifest, for the page
};

// Parses a manifest body. The error is the description of the first thing wrong with it.
[[nodiscard]] std::expected<UpdateManifest, std::string> parse_update_manifest(
    std::string_view body);

// True for an RFC 3339 "date-time": full-date "T" full-time, with seconds, an optional fraction and
// "Z" or a numeric offset; the date must exist in the Gregorian calendar.
[[nodiscard]] bool is_rfc3339_date_time(std::string_view text);

// The platform keys a check tries, in order: the page's target alone, or the long key
// ("<os>-<arch>-<kind>") and then the short one ("<os>-<arch>").
struct PlatformChoice {
  std::vector<std::string> keys;
  bool from_page = false;
};
[[nodiscard]] PlatformChoice platform_keys(std::string_view os, std::string_view arch,
                                           std::string_view bundle_type,
                                           const std::optional<std::string>& page_target);

// The download the manifest offers for the tried keys, or the top-level one when it has no
// "platforms".
[[nodiscard]] std::expected<ReleaseDownload, std::string> pick_download(
    const UpdateManifest& manifest, const PlatformChoice& choice);

}  // namespace qv::plugins
