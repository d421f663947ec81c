#include "platform/web/url_pattern.hpp"

namespace qv::web {

std::expected<UrlPatternInit, UrlPatternError> parse_constructor_string(std::string_view) {
  return std::unexpected(UrlPatternError::Unsupported);
}

std::optional<UrlComponents> url_components(std::string_view) {
  return std::nullopt;
}

std::expected<UrlPattern, UrlPatternError> UrlPattern::compile(std::string_view input) {
  auto init = parse_constructor_string(input);
  if (!init) return std::unexpected(init.error());
  return compile(*init);
}

std::expected<UrlPattern, UrlPatternError> UrlPattern::compile(const UrlPatternInit&) {
  return std::unexpected(UrlPatternError::Unsupported);
}

bool UrlPattern::test(const UrlComponents&) const {
  return false;
}

bool UrlPattern::test(std::string_view address) const {
  auto components = url_components(address);
  return components && test(*components);
}

}  // namespace qv::web
