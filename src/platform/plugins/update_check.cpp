/*
 * Runs an update check. Each configured endpoint is filled with the running version and platform,
 * must parse as an https URL, and is asked in turn until one answers with a manifest or a 204. The
 * download for this platform is chosen from the manifest before versions are compared. The result
 * carries the page's headers and the origin that was asked, so a later download can decide where
 * those headers may go. update_json turns a found update into the JSON the page receives.
 */
#include "platform/plugins/update_check.hpp"

#include <array>
#include <utility>

namespace qv::plugins {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a value that contains `from` is not rescanned
  // and the loop always ends.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// One endpoint's answer: a manifest, no update (204), or nothing usable.
struct EndpointAnswer {
  // kind defaults to Skipped, so `return {}` yields Skipped with an empty error.
  enum Kind { Manifest, NoUpdate, Failed, Skipped } kind = Skipped;
  std::optional<UpdateManifest> manifest;
  std::string error;
};

EndpointAnswer ask_endpoint(const web::Url& url, const UpdaterEnvironment& env,
                            const UpdateCheckRequest& request) {
  // A timeout given by the page overrides env.check_timeout for this request.
  auto client = updater_client(env, request.timeout.value_or(env.check_timeout));
  if (!client) return {EndpointAnswer::Failed, {}, std::move(client.error())};
  const auto headers = with_default_headers(request.headers, "application/json", env);
  auto response = client->get(url, headers);
  if (!response)
    return {EndpointAnswer::Failed, {}, "the update request failed: " + response.error().detail};
  const int status = response->status();
  // Dropping the response here closes the connection: a 204 body is never read.
  if (status == 204) return {EndpointAnswer::NoUpdate, {}, {}};
  // Any other non-2xx status is Skipped: it records no error, so it neither stops the loop nor
  // replaces an earlier endpoint's error text.
  if (status < 200 || status > 299) return {};
  auto body = read_limited_body(*response, kMaxManifestBytes);
  if (!body)
    return {EndpointAnswer::Failed,
            {},
            body.error().kind == BodyFailure::TooLarge
                ? "the update manifest is larger than " + std::to_string(kMaxManifestBytes >> 20) +
                      " MiB"
                : "the update manifest could not be read: " + body.error().detail};
  auto manifest = parse_update_manifest(*body);
  if (!manifest) return {EndpointAnswer::Failed, {}, std::move(manifest.error())};
  return {EndpointAnswer::Manifest, std::move(*manifest), {}};
}

bool offers_update(const web::SemVer& offered, const web::SemVer& running, bool allow_downgrades) {
  const auto order = web::compare_precedence(offered, running);
  // With downgrades allowed, any differing version counts, e.g. 1.2.0 offered while 1.3.0 runs;
  // otherwise only a higher precedence does. Equal precedence never counts.
  return allow_downgrades ? order != std::strong_ordering::equal
                          : order == std::strong_ordering::greater;
}

}  // namespace

std::string fill_endpoint(std::string_view endpoint, const UpdaterEnvironment& env,
                          const std::optional<std::string>& target) {
  const std::array<std::pair<std::string_view, std::string_view>, 4> values{{
      {"current_version", env.current_version},
      {"target", target ? std::string_view(*target) : std::string_view(env.os)},
      {"arch", env.arch},
      {"bundle_type", env.bundle_type},
  }};
  std::string url(endpoint);
  for (const auto& [name, value] : values)
    replace_all(url, "%7B%7B" + std::string(name) + "%7D%7D", value);
  for (const auto& [name, value] : values) replace_all(url, "{{" + std::string(name) + "}}", value);
  return url;
}

std::expected<std::optional<FoundUpdate>, std::string> check_for_update(
    const std::vector<std::string>& endpoints, const UpdaterEnvironment& env,
    const UpdateCheckRequest& request) {
  auto running = web::parse_semver(env.current_version);
  // Without a semver running version no comparison is possible, so the check fails before any
  // request is made.
  if (!running) return std::unexpected("the running version is not a semver version");

  std::optional<UpdateManifest> manifest;
  std::string asked_origin;
  std::optional<std::string> last_error;
  for (const auto& endpoint : endpoints) {
    const std::string filled = fill_endpoint(endpoint, env, request.target);
    auto url = web::parse_url(filled);
    // A bad or non-https endpoint ends the whole check at once, even if a later endpoint would be
    // fine.
    if (!url)
      return std::unexpected("the updater endpoint `" + filled +
                             "` is not a valid URL: " + std::string(web::to_string(url.error())));
    if (url->scheme != "https") return std::unexpected(std::string(kInsecureEndpointText));

    auto answer = ask_endpoint(*url, env, request);
    // A 204 from any endpoint ends the check with no update, and the remaining endpoints are not
    // asked.
    if (answer.kind == EndpointAnswer::NoUpdate) return std::nullopt;
    // A failure moves on to the next endpoint; only the latest error text is kept.
    if (answer.kind == EndpointAnswer::Failed) last_error = std::move(answer.error);
    if (answer.kind == EndpointAnswer::Manifest) {
      manifest = std::move(answer.manifest);
      asked_origin = url->origin();
      break;
    }
  }
  // With no manifest, the last failure is reported; if every endpoint was skipped, or the list is
  // empty, the generic no-release text is used.
  if (!manifest) return std::unexpected(last_error.value_or(std::string(kNoReleaseText)));

  // The platform is picked before versions are compared: a manifest without a usable entry is a
  // fault of the server even when it offers nothing newer.
  auto download =
      pick_download(*manifest, platform_keys(env.os, env.arch, env.bundle_type, request.target));
  if (!download) return std::unexpected(std::move(download.error()));
  // A manifest that offers no newer version, or no different one when downgrades are allowed, is
  // still reported as no update.
  if (!offers_update(manifest->version, *running, request.allow_downgrades)) return std::nullopt;

  return FoundUpdate{
      .version = web::to_string(manifest->version),
      .current_version = env.current_version,
      .date = std::move(manifest->pub_date),
      .body = std::move(manifest->notes),
      .download = std::move(*download),
      .raw = std::move(manifest->raw),
      .headers = request.headers,
      .headers_origin = std::move(asked_origin),
  };
}

std::string update_json(const FoundUpdate& update, std::uint64_t id) {
  nlohmann::ordered_json out;
  out["id"] = id;
  out["version"] = update.version;
  out["current_version"] = update.current_version;
  // An absent date or body becomes JSON null rather than a missing key.
  out["date"] = update.date ? nlohmann::ordered_json(*update.date) : nlohmann::ordered_json();
  out["body"] = update.body ? nlohmann::ordered_json(*update.body) : nlohmann::ordered_json();
  out["raw_json"] = update.raw;
  // An indent of -1 gives compact output; the replace handler puts U+FFFD in place of invalid
  // UTF-8 instead of throwing.
  return out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qv::plugins
