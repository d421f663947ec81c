/*
 * Fetches a share link's note page over HTTP, with redirects judged by the share redirect policy,
 * and returns the final URL and body, or the user's error text. The client is built for each call
 * from the settings. The response must be a 2xx whose final URL passes validate_share_url. The
 * body must stay under MAX_NOTE_PAGE_BYTES, checked against the declared length and again as each
 * chunk arrives.
 */
#include "note/note_fetch.hpp"

#include <array>

#include "note/share_link.hpp"

namespace qv::note {

namespace {

// Adapts the client's redirect-rule signature to share_redirect_policy, which takes the status
// last.
net::RedirectAction redirect_action(int status, const web::Url& target,
                                    std::span<const web::Url> requested) {
  return share_redirect_policy(target, requested, status);
}

std::unexpected<std::string> fail(std::string_view text) {
  return std::unexpected(std::string(text));
}

}  // namespace

std::string note_http_status_error(int status) {
  static constexpr std::string_view kPlaceholder = "{}";
  // Found at compile time, so the static_assert stops the build if the message lacks "{}"; with
  // status 404 the first "{}" becomes "404".
  static constexpr std::size_t kAt = ERR_NOTE_HTTP_STATUS.find(kPlaceholder);
  static_assert(kAt != std::string_view::npos);
  std::string text(ERR_NOTE_HTTP_STATUS);
  text.replace(kAt, kPlaceholder.size(), std::to_string(status));
  return text;
}

std::expected<FetchedPage, app::CommandError> fetch_note_page(const web::Url& url,
                                                              const NoteFetchSettings& settings) {
  auto client = net::HttpClient::create(net::ClientSettings{
      .connect_timeout = settings.connect_timeout,
      .request_timeout = settings.request_timeout,
      .redirect_rule = redirect_action,
      .trusted_roots = settings.trusted_roots,
      .connect_overrides = settings.connect_overrides,
  });
  if (!client) return fail(ERR_CLIENT_INIT);

  const std::array<net::Header, 2> headers{
      net::Header{"User-Agent", std::string(NOTE_USER_AGENT)},
      net::Header{"Accept", std::string(NOTE_ACCEPT)},
  };
  auto response = client->get(url, headers);
  if (!response) return fail(ERR_NOTE_FETCH);

  // A redirect the rule stopped ends up here as its own 3xx status.
  if (response->status() < 200 || response->status() > 299)
    return std::unexpected(note_http_status_error(response->status()));
  if (auto refused = validate_share_url(response->url()); !refused)
    return std::unexpected(std::move(refused.error()));
  if (auto declared = response->content_length(); declared && *declared > MAX_NOTE_PAGE_BYTES)
    return fail(ERR_NOTE_PAGE_TOO_LARGE);

  FetchedPage page{response->url().href(), {}};
  // Each chunk is tested before it is appended, so the buffer never holds a byte beyond the
  // limit and the rest of an oversized body is never read.
  for (;;) {
    // An error from next_chunk aborts the fetch, and a chunk holding no value ends the body.
    auto chunk = response->next_chunk();
    if (!chunk) return fail(ERR_NOTE_PAGE_INCOMPLETE);
    if (!*chunk) break;
    if (page.body.size() + (*chunk)->size() > MAX_NOTE_PAGE_BYTES)
      return fail(ERR_NOTE_PAGE_TOO_LARGE);
    page.body.append(**chunk);
  }
  return page;
}

}  // namespace qv::note
