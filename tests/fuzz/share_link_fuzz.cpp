// Share-link picking and validation on pasted text, and the redirect rule on what they accept.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "note/share_link.hpp"

namespace {

// Matches only space, tab, line feed, form feed and carriage return, so the check on the picked
// link below covers exactly these five characters.
bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool ends_with_domain(std::string_view host, std::string_view domain) {
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qv::fuzz::as_text(data, size);
  const auto link = qv::note::find_share_link(text);
  if (!link) return 0;
  QV_FUZZ_CHECK(link->starts_with("https://") || link->starts_with("http://"));
  // The picker must return a piece of the pasted text as it stands, not a rewritten form of it.
  QV_FUZZ_CHECK(text.find(*link) != std::string_view::npos);
  for (const char c : *link) QV_FUZZ_CHECK(!is_ascii_space(c));

  const auto url = qv::note::parse_share_link(*link);
  if (!url) {
    QV_FUZZ_CHECK(url.error() == qv::note::ERR_BAD_SHARE_LINK);
    return 0;
  }
  // Only a URL the validator accepts has to meet the https and domain rules that follow.
  if (!qv::note::validate_share_url(*url)) return 0;
  QV_FUZZ_CHECK(url->scheme == "https");
  const std::string_view host = url->host_serialized();
  QV_FUZZ_CHECK(ends_with_domain(host, qv::note::NOTE_SERVICE_DOMAIN) ||
                ends_with_domain(host, qv::note::NOTE_SHORT_LINK_DOMAIN));

  // Redirecting to itself over and over must end within the redirect limit.
  std::vector<qv::web::Url> requested{*url};
  for (std::size_t hop = 0;; ++hop) {
    // When the check runs, `requested` holds hop + 1 URLs, so the policy may answer Follow at most
    // MAX_SHARE_REDIRECTS + 2 times before the check fails.
    QV_FUZZ_CHECK(hop <= qv::note::MAX_SHARE_REDIRECTS + 1);
    if (qv::note::share_redirect_policy(*url, requested, 302) != qv::net::RedirectAction::Follow)
      break;
    requested.push_back(*url);
  }
  return 0;
}
