/*
 * Parses and checks an update manifest body. The nesting depth is bounded before JSON parsing;
 * then version, notes, pub_date, platforms, url and signature are validated in that order, and the
 * first problem is returned as text. The parsed JSON is kept whole in raw for the page.
 * platform_keys and pick_download then choose one download: the page's target alone, or a long key
 * and then a short one. The top-level url and signature are used only when the manifest has no
 * platforms object.
 */
#include "platform/plugins/update_manifest.hpp"

#include "platform/web/json_nesting.hpp"

namespace qv::plugins {
namespace {

// Returning std::unexpected<std::string> lets any std::expected<T, std::string> function use it.
std::unexpected<std::string> fail(std::string text) {
  return std::unexpected(std::move(text));
}

std::string semver_error_text(web::SemVerError error) {
  switch (error) {
    case web::SemVerError::Empty:
      return "empty string, expected a semver version";
    case web::SemVerError::BadCore:
      return "expected major.minor.patch made of numbers";
    case web::SemVerError::LeadingZero:
      return "invalid leading zero in a version number";
    case web::SemVerError::NumberTooLarge:
      return "version number exceeds the 64-bit range";
    case web::SemVerError::BadPreRelease:
      return "empty or malformed pre-release identifier";
    case web::SemVerError::BadBuildMetadata:
      return "empty or malformed build metadata identifier";
  }
  // Reached only for a value outside the enum's named cases.
  return "not a semver version";
}

// An optional string field: absent and null both mean not given.
std::expected<std::optional<std::string>, std::string> optional_string(const nlohmann::json& object,
                                                                       std::string_view where,
                                                                       const char* key) {
  // `where` prefixes the key in messages, e.g. "platforms.linux-x86_64." with "url" names
  // `platforms.linux-x86_64.url`.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    return fail("invalid type for `" + std::string(where) + key + "`: expected a string");
  return it->get<std::string>();
}

std::expected<web::Url, std::string> url_field(const std::string& text, std::string_view where) {
  auto url = web::parse_url(text);
  if (!url)
    return fail("invalid URL in `" + std::string(where) +
                "`: " + std::string(web::to_string(url.error())));
  return std::move(*url);
}

std::expected<ReleaseDownload, std::string> platform_entry(const std::string& key,
                                                           const nlohmann::json& entry) {
  const std::string where = "platforms." + key + ".";
  if (!entry.is_object())
    return fail("invalid type for `platforms." + key + "`: expected an object");
  auto url = optional_string(entry, where, "url");
  if (!url) return fail(std::move(url.error()));
  // A missing url is reported before signature is looked at, and a missing signature before the
  // URL is parsed.
  if (!*url) return fail("missing field `" + where + "url`");
  auto signature = optional_string(entry, where, "signature");
  if (!signature) return fail(std::move(signature.error()));
  if (!*signature) return fail("missing field `" + where + "signature`");
  auto parsed = url_field(**url, where + "url");
  if (!parsed) return fail(std::move(parsed.error()));
  return ReleaseDownload{std::move(*parsed), std::move(**signature)};
}

bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  // Bounds are checked before reading; on a non-digit, value holds a partial number but false is
  // returned.
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // month must already be in 1..12; e.g. 1900 is not leap (divisible by 100 but not 400), while
  // 2000 is.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool is_rfc3339_date_time(std::string_view t) {
  // full-date = date-fullyear "-" date-month "-" date-mday
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // digits at 0 guards its own range; once size is at least 19, the indexes 4, 7, 10, 13 and 16
  // are all in range.
  if (!digits(t, 0, 4, year) || t.size() < 19 || t[4] != '-' || !digits(t, 5, 2, month) ||
      t[7] != '-' || !digits(t, 8, 2, day))
    return false;
  // e.g. "2023-02-29" fails here while "2024-02-29" passes.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
  // "T" separates date and time; it "MAY alternatively be lower case".
  if (t[10] != 'T' && t[10] != 't') return false;
  // partial-time = time-hour ":" time-minute ":" time-second [time-secfrac]; the second may be
  // 60 for a leap second.
  if (!digits(t, 11, 2, hour) || t[13] != ':' || !digits(t, 14, 2, minute) || t[16] != ':' ||
      !digits(t, 17, 2, second) || hour > 23 || minute > 59 || second > 60)
    return false;
  std::size_t at = 19;
  if (at < t.size() && t[at] == '.') {
    const std::size_t start = ++at;
    while (at < t.size() && t[at] >= '0' && t[at] <= '9') ++at;
    if (at == start) return false;
  }
  // time-offset = "Z" / time-numoffset, time-numoffset = ("+" / "-") time-hour ":" time-minute
  if (at < t.size() && (t[at] == 'Z' || t[at] == 'z')) return at + 1 == t.size();
  if (at >= t.size() || (t[at] != '+' && t[at] != '-')) return false;
  int offset_hour = 0, offset_minute = 0;
  // A numeric offset must be exactly ±hh:mm and end the text, e.g. "+05:30"; "+0530" or
  // "+05:30:00" fail.
  return t.size() == at + 6 && digits(t, at + 1, 2, offset_hour) && t[at + 3] == ':' &&
         digits(t, at + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

std::expected<UpdateManifest, std::string> parse_update_manifest(std::string_view body) {
  // Checked before parsing: the parsed value is copied and written out for the page, both
  // recursively, so the bound must hold before the value exists.
  static_assert(web::kMaxJsonNesting == 512, "kManifestTooDeepText names the bound");
  if (web::json_nests_deeper_than(body, web::kMaxJsonNesting))
    return fail(std::string(kManifestTooDeepText));
  UpdateManifest manifest;
  try {
    // A parse exception's message becomes the error text.
    manifest.raw = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  const nlohmann::json& raw = manifest.raw;
  if (!raw.is_object()) return fail("invalid type: the update manifest must be a JSON object");

  auto version = optional_string(raw, "", "version");
  if (!version) return fail(std::move(version.error()));
  if (!*version) return fail("missing field `version`");
  std::string_view version_text = **version;
  while (version_text.starts_with('v')) version_text.remove_prefix(1);
  auto semver = web::parse_semver(version_text);
  if (!semver)
    return fail("invalid value for `version` \"" + **version +
                "\": " + semver_error_text(semver.error()));
  manifest.version = std::move(*semver);

  auto notes = optional_string(raw, "", "notes");
  if (!notes) return fail(std::move(notes.error()));
  manifest.notes = std::move(*notes);

  auto pub_date = optional_string(raw, "", "pub_date");
  if (!pub_date) return fail(std::move(pub_date.error()));
  // A null or absent pub_date skips the check; only a given string must be a date-time.
  if (*pub_date && !is_rfc3339_date_time(**pub_date))
    return fail(std::string(kPubDatePrefix) + "\"" + **pub_date +
                "\" is not an RFC 3339 date-time");
  manifest.pub_date = std::move(*pub_date);

  // A null "platforms" counts as absent, so pick_download falls back to the top-level fields.
  if (auto it = raw.find("platforms"); it != raw.end() && !it->is_null()) {
    if (!it->is_object()) return fail("invalid type for `platforms`: expected an object");
    // Emplaced even for an empty object, so an empty "platforms" still blocks the top-level
    // fallback and yields a not-found error.
    auto& platforms = manifest.platforms.emplace();
    // The first bad entry fails the whole manifest, even if it is not the platform this program
    // needs.
    for (const auto& [key, entry] : it->items()) {
      auto download = platform_entry(key, entry);
      if (!download) return fail(std::move(download.error()));
      platforms.emplace(key, std::move(*download));
    }
  }

  auto url = optional_string(raw, "", "url");
  if (!url) return fail(std::move(url.error()));
  // A top-level url is validated when present, even if "platforms" makes it unused.
  if (*url) {
    auto parsed = url_field(**url, "url");
    if (!parsed) return fail(std::move(parsed.error()));
    manifest.url = std::move(*parsed);
  }
  auto signature = optional_string(raw, "", "signature");
  if (!signature) return fail(std::move(signature.error()));
  manifest.signature = std::move(*signature);
  return manifest;
}

PlatformChoice platform_keys(std::string_view os, std::string_view arch,
                             std::string_view bundle_type,
                             const std::optional<std::string>& page_target) {
  // A page target is tried alone and marked from_page, which selects the single-key error text.
  if (page_target) return {{*page_target}, true};
  const std::string short_key = std::string(os) + "-" + std::string(arch);
  // e.g. "linux", "x86_64", "appimage" give {"linux-x86_64-appimage", "linux-x86_64"}.
  return {{short_key + "-" + std::string(bundle_type), short_key}, false};
}

std::expected<ReleaseDownload, std::string> pick_download(const UpdateManifest& manifest,
                                                          const PlatformChoice& choice) {
  if (!manifest.platforms) {
    // A missing url is reported before a missing signature.
    if (!manifest.url) return fail(std::string(kNoUrlText));
    if (!manifest.signature) return fail(std::string(kNoSignatureText));
    return ReleaseDownload{*manifest.url, *manifest.signature};
  }
  for (const auto& key : choice.keys)
    if (auto it = manifest.platforms->find(key); it != manifest.platforms->end()) return it->second;
  // A page target gets a message naming only that key; otherwise all tried keys are listed, e.g.
  // `linux-x86_64-deb, linux-x86_64`.
  if (choice.from_page && !choice.keys.empty())
    return fail("the platform `" + choice.keys.front() +
                "` was not found in the response `platforms` object");
  std::string tried;
  for (const auto& key : choice.keys) tried += (tried.empty() ? "" : ", ") + key;
  return fail("None of the fallback platforms `" + tried +
              "` were found in the response `platforms` object");
}

}  // namespace qv::plugins
