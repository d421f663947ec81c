// The URL parser on outside text: with no base, or relative to a base given before the first
// line feed ("base\ninput"). A URL it returns must serialize to an href that parses back to
// itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/web/url.hpp"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qv::fuzz::as_text(data, size);

  if (const auto url = qv::web::parse_url(text)) expect_round_trip(*url);

  if (const std::size_t nl = text.find('\n'); nl != std::string_view::npos) {
    if (const auto base = qv::web::parse_url(text.substr(0, nl))) {
      if (const auto url = qv::web::parse_url(text.substr(nl + 1), &*base)) expect_round_trip(*url);
    }
  }
  return 0;
}
