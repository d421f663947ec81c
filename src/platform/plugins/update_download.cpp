/*
 * Fetches the installer that a found update names, and returns its bytes only after they match the
 * manifest's minisign signature. The steps run in order: the https check, a client with
 * env.download_timeout, headers limited by the credential origin, the status check, a size-limited
 * read, and then verification. The first failing step returns its text.
 */
#include "platform/plugins/update_download.hpp"

#include "platform/plugins/minisign_verify.hpp"

namespace qv::plugins {

std::expected<std::string, std::string> download_verified_installer(
    const FoundUpdate& update, std::string_view public_key_base64, const UpdaterEnvironment& env) {
  const web::Url& url = update.download.url;
  if (url.scheme != "https")
    return std::unexpected("the installer address must use `https`: " + url.href());
  auto client = updater_client(env, env.download_timeout);
  if (!client) return std::unexpected(std::move(client.error()));
  // The manifest may name any host; the page's credentials go only where the page sent them.
  const auto headers =
      with_default_headers(page_headers_for(update.headers, url, update.headers_origin),
                           "application/octet-stream", env);
  auto response = client->get(url, headers);
  if (!response)
    return std::unexpected("the installer download failed: " + response.error().detail);
  // Only a 2xx status goes on to read the body.
  if (response->status() < 200 || response->status() > 299)
    return std::unexpected("the installer download failed with HTTP status " +
                           std::to_string(response->status()));
  auto bytes = read_limited_body(*response, kMaxInstallerBytes);
  if (!bytes)
    return std::unexpected(bytes.error().kind == BodyFailure::TooLarge
                               ? "the installer is larger than " +
                                     std::to_string(kMaxInstallerBytes >> 20) + " MiB"
                               : "the installer download failed: " + bytes.error().detail);
  // The whole downloaded body is verified; on a mismatch the bytes are dropped and only the error
  // goes back.
  if (auto verified = verify_minisign_base64(*bytes, update.download.signature, public_key_base64);
      !verified)
    return std::unexpected(std::move(verified.error()));
  return std::move(*bytes);
}

}  // namespace qv::plugins
