#include "note/share_link.hpp"

#include "note/unicode_text.hpp"

namespace qv::note {
namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `host`, lower-cased in ASCII, ends with `domain` (given in lower case).
bool ends_with_lowered(std::string_view host, std::string_view domain) {
  if (host.size() < domain.size()) return false;
  const std::string_view tail = host.substr(host.size() - domain.size());
  for (std::size_t i = 0; i < domain.size(); ++i)
    if (ascii_lower(tail[i]) != domain[i]) return false;
  return true;
}

// The domain itself or any subdomain of it; "evilxhslink.com" and "xhslink.com." are neither.
bool is_domain_or_subdomain(std::string_view host, std::string_view domain) {
  if (!ends_with_lowered(host, domain)) return false;
  return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

enum class Verdict { Accepted, NotHttps, ForeignHost };

Verdict judge(const web::Url& url) noexcept {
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

std::expected<web::Url, std::string> parse_share_link(std::string_view link) {
  auto url = web::parse_url(link);
  if (!url) return std::unexpected(std::string(ERR_BAD_SHARE_LINK));
  return *std::move(url);
}

std::expected<void, std::string> validate_share_url(const web::Url& url) {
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

RedirectAction share_redirect_policy(const web::Url& target, std::span<const web::Url> requested,
                                     int /*status*/) noexcept {
  if (requested.size() > MAX_SHARE_REDIRECTS) return RedirectAction::Fail;
  // A refused target is not an error of the request: the redirect response itself is returned
  // and the caller reports its status.
  return judge(target) == Verdict::Accepted ? RedirectAction::Follow : RedirectAction::Stop;
}

}  // namespace qv::note
