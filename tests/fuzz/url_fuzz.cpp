// The URL parser on outside text: with no base, or relative to a base given before the first
// line feed ("base\ninput"). A URL it returns must serialize to an href that parses back to
// itself. The whole text as a domain goes through UTS 46 ToASCII too: what it answers is ASCII
// and converts to itself again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/web/url.hpp"
#include "platform/web/url_idna.hpp"
#include "platform/web/utf8.hpp"

namespace {

void expect_round_trip(const qv::web::Url& url) {
  const std::string href = url.href();
  const auto again = qv::web::parse_url(href);
  if (!again || again->href() != href) {
    std::fprintf(stderr, "href:  %s\nagain: %s\n", href.c_str(),
                 again ? again->href().c_str() : "(failure)");
  }
  QV_FUZZ_CHECK(again.has_value());
  QV_FUZZ_CHECK(again->href() == href);
  QV_FUZZ_CHECK(again->origin() == url.origin());
}

void expect_stable_domain(std::string_view domain) {
  if (!qv::web::is_valid_utf8(domain)) return;
  const auto ascii = qv::web::uts46_to_ascii(domain);
  if (!ascii) return;
  for (char c : *ascii) QV_FUZZ_CHECK(static_cast<unsigned char>(c) < 0x80);
  const auto again = qv::web::uts46_to_ascii(*ascii);
  QV_FUZZ_CHECK(again.has_value());
  QV_FUZZ_CHECK(*again == *ascii);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qv::fuzz::as_text(data, size);

  if (const auto url = qv::web::parse_url(text)) expect_round_trip(*url);
  expect_stable_domain(text);

  if (const std::size_t nl = text.find('\n'); nl != std::string_view::npos) {
    if (const auto base = qv::web::parse_url(text.substr(0, nl))) {
      if (const auto url = qv::web::parse_url(text.substr(nl + 1), &*base)) expect_round_trip(*url);
    }
  }
  return 0;
}
