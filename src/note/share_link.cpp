/*
 * Pulls a share link out of pasted text, parses it, and accepts it only if it is https on the note
 * service's domain, its short-link domain, or a subdomain of either. Callers go find_share_link,
 * then parse_share_link, then validate_share_url, and the same judgment decides each redirect.
 */
#include "note/share_link.hpp"

#include "note/unicode_text.hpp"
#include "platform/web/ascii.hpp"

namespace qv::note {
namespace {

// The domain itself or any subdomain of it; "evilxhslink.com" and "xhslink.com." are neither.
bool is_domain_or_subdomain(std::string_view host, std::string_view domain) {
  if (!web::ascii_iends_with(host, domain)) return false;
  return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

enum class Verdict { Accepted, NotHttps, ForeignHost };

Verdict judge(const web::Url& url) noexcept {
  // The scheme is checked first, so an http link on an accepted host gets the HTTPS error rather
  // than the host error.
  if (url.scheme != "https") return Verdict::NotHttps;
  const std::string_view host = url.host_serialized();
  if (is_domain_or_subdomain(host, NOTE_SHORT_LINK_DOMAIN) ||
      is_domain_or_subdomain(host, NOTE_SERVICE_DOMAIN))
    return Verdict::Accepted;
  return Verdict::ForeignHost;
}

}  // namespace

std::optional<std::string> find_share_link(std::string_view text) {
  for (std::string_view piece : split_at_white_space(text)) {
    if (piece.starts_with("https://") || piece.starts_with("http://"))
      return std::string(trim_chars(piece, LINK_TRIM_CHARS));
  }
  return std::nullopt;
}

std::expected<web::Url, app::CommandError> parse_share_link(std::string_view link) {
  auto url = web::parse_url(link);
  if (!url) return std::unexpected(std::string(ERR_BAD_SHARE_LINK));
  return *std::move(url);
}

std::expected<void, app::CommandError> validate_share_url(const web::Url& url) {
  switch (judge(url)) {
    case Verdict::Accepted:
      return {};
    case Verdict::NotHttps:
      return std::unexpected(std::string(ERR_SHARE_LINK_NOT_HTTPS));
    case Verdict::ForeignHost:
      break;
  }
  return std::unexpected(std::string(ERR_SHARE_LINK_HOST));
}

net::RedirectAction share_redirect_policy(const web::Url& target,
                                          std::span<const web::Url> requested,
                                          int /*status*/) noexcept {
  // `requested` includes the first address, so sizes 1 to 4 follow and the fifth redirect fails:
  // at most four are followed.
  if (requested.size() > MAX_SHARE_REDIRECTS) return net::RedirectAction::Fail;
  // A refused target is not an error of the request: the redirect response itself is returned
  // and the caller reports its status.
  return judge(target) == Verdict::Accepted ? net::RedirectAction::Follow
                                            : net::RedirectAction::Stop;
}

}  // namespace qv::note
