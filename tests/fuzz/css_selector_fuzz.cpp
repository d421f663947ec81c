// The selector parser on outside text. A selector it accepts is run over a small fixed document,
// so the matcher sees every combinator and attribute matcher the parser can produce.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "platform/web/css_selector.hpp"
#include "platform/web/html_document.hpp"

namespace {

constexpr std::string_view kPage =
    "<!doctype html><html lang=en-GB><head><title>t</title></head><body class='a b'>"
    "<div id=note data-v='x y'><h1 class=title>T</h1><p>one</p><p lang=EN-us>two</p>"
    "<a href='https://example.com/x?y#z' rel=''>l</a><span>s</span></div>"
    "<svg viewBox='0 0 1 1'><foreignObject><p CamelAttr=Q>f</p></foreignObject></svg>"
    "<ul><li>1</li><li class=B>2</li><li>3</li></ul></body></html>";

const qv::web::HtmlDocument& page() {
  static const auto document = qv::web::HtmlDocument::parse(kPage);
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qv::fuzz::as_text(data, size);
  const auto parsed = qv::web::parse_selector(text);
  if (!parsed) {
    QV_FUZZ_CHECK(parsed.error().offset <= text.size());
    QV_FUZZ_CHECK(!parsed.error().message.empty());
    return 0;
  }
  for (const auto& complex : parsed->selectors) {
    QV_FUZZ_CHECK(!complex.compounds.empty());
    QV_FUZZ_CHECK(complex.combinators.size() + 1 == complex.compounds.size());
  }

  // select_first and select_next must walk the same matches that select_all collects.
  const auto all = qv::web::select_all(page(), *parsed);
  std::size_t walked = 0;
  for (auto at = qv::web::select_first(page(), *parsed); at;
       at = qv::web::select_next(page(), *parsed, at)) {
    QV_FUZZ_CHECK(walked < all.size() && all[walked] == *at);
    QV_FUZZ_CHECK(qv::web::matches(*parsed, *at));
    ++walked;
  }
  QV_FUZZ_CHECK(walked == all.size());
  return 0;
}
