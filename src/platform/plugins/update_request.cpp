/*
 * Holds the HTTP pieces that the update check and the installer download both use. It builds a
 * client with the environment's timeouts, trust roots and a redirect limit. It adds default Accept
 * and User-Agent headers without overriding the page's own, and strips credential headers for
 * other origins. It also checks header names and values, and reads a response body under a byte
 * limit.
 */
#include "platform/plugins/update_request.hpp"

#include <algorithm>
#include <iterator>

#include "platform/web/ascii.hpp"

namespace qv::plugins {
namespace {

// Update hosts commonly hand installers over to a download host; a longer chain is a loop.
constexpr std::size_t kMaxRedirectHops = 10;

bool has_header(const std::vector<net::Header>& headers, std::string_view name) {
  // Names compare ASCII case-insensitively, so a page's "accept" counts as Accept.
  return std::ranges::any_of(
      headers, [&](const net::Header& h) { return web::ascii_iequals(h.name, name); });
}

bool is_token_char(char c) {
  if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  // A token holds ASCII letters, digits and these symbols; anything else, including space and ':',
  // is rejected.
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

}  // namespace

std::string updater_user_agent(const UpdaterEnvironment& env) {
  // The running version follows the slash, e.g. version 1.4.0 ends the string with "/1.4.0".
  return "quorvane-updater/" + env.current_version;
}

std::expected<net::HttpClient, std::string> updater_client(
    const UpdaterEnvironment& env, std::chrono::milliseconds request_timeout) {
  auto client = net::HttpClient::create(net::ClientSettings{
      .connect_timeout = env.connect_timeout,
      .request_timeout = request_timeout,
      .redirect_rule =
          [](int, const web::Url&, std::span<const web::Url> requested) {
            // The chain fails once the list of requested URLs grows past kMaxRedirectHops; shorter
            // chains are followed.
            return requested.size() > kMaxRedirectHops ? net::RedirectAction::Fail
                                                       : net::RedirectAction::Follow;
          },
      .trusted_roots = env.trusted_roots ? env.trusted_roots : net::TrustedRoots::builtin(),
      .connect_overrides = env.connect_overrides,
  });
  if (!client)
    return std::unexpected("the HTTP client could not be created: " + client.error().detail);
  return std::move(*client);
}

std::vector<net::Header> with_default_headers(std::vector<net::Header> page_headers,
                                              std::string_view accept,
                                              const UpdaterEnvironment& env) {
  // The page's headers keep their order, and the defaults are appended after them.
  if (!has_header(page_headers, "Accept")) page_headers.push_back({"Accept", std::string(accept)});
  if (!has_header(page_headers, "User-Agent"))
    page_headers.push_back({"User-Agent", updater_user_agent(env)});
  return page_headers;
}

std::vector<net::Header> page_headers_for(const std::vector<net::Header>& headers,
                                          const web::Url& url,
                                          std::string_view credentials_origin) {
  // On the same origin every header is kept, credentials included; on any other origin only
  // non-credential headers remain.
  if (url.origin() == credentials_origin) return headers;
  std::vector<net::Header> kept;
  std::ranges::copy_if(headers, std::back_inserter(kept),
                       [](const net::Header& h) { return !net::is_credential_header(h.name); });
  return kept;
}

bool is_sendable_header(std::string_view name, std::string_view value) {
  // The name must be a non-empty HTTP token.
  if (name.empty() || !std::ranges::all_of(name, is_token_char)) return false;
  return std::ranges::none_of(value, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    // Control bytes other than tab, and DEL, are rejected, which keeps CR and LF out of values;
    // bytes 0x80 and above pass.
    return (u < 0x20 && c != '\t') || u == 0x7f;
  });
}

std::expected<std::string, BodyError> read_limited_body(net::HttpResponse& response,
                                                        std::size_t limit) {
  // A declared length over the limit fails before any body is read.
  if (auto declared = response.content_length(); declared && *declared > limit)
    return std::unexpected(BodyError{BodyFailure::TooLarge, {}});
  // Grown with what arrives, never reserved from the declared length: a server may declare the
  // limit and send a few bytes.
  std::string body;
  for (;;) {
    auto chunk = response.next_chunk();
    // A transport error ends the read as Broken, carrying its detail.
    if (!chunk) return std::unexpected(BodyError{BodyFailure::Broken, chunk.error().detail});
    // An empty chunk result marks the end of the body.
    if (!*chunk) return body;
    // The check runs before appending, so body never exceeds limit; a body of exactly limit bytes
    // is accepted.
    if (body.size() + (*chunk)->size() > limit)
      return std::unexpected(BodyError{BodyFailure::TooLarge, {}});
    body.append(**chunk);
  }
}

}  // namespace qv::plugins
