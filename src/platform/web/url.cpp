#include "platform/web/url.hpp"

namespace qv::web {

std::string_view to_string(UrlError) noexcept {
  return "invalid URL";
}

bool Url::is_special() const noexcept {
  return is_special_scheme(scheme);
}
std::string Url::href(bool) const {
  return {};
}
std::string Url::origin() const {
  return "null";
}
std::string Url::host_and_port() const {
  return {};
}
std::string Url::port_text() const {
  return {};
}
std::string Url::search() const {
  return {};
}
std::string Url::hash() const {
  return {};
}
std::optional<std::uint16_t> default_port(std::string_view) noexcept {
  return std::nullopt;
}
bool is_special_scheme(std::string_view) noexcept {
  return false;
}

// Placeholder until the parser lands: every input fails.
std::expected<Url, UrlError> parse_url(std::string_view, const Url*) {
  return std::unexpected(UrlError::MissingScheme);
}
bool parse_url_with_override(std::string_view, Url&, UrlOverride) {
  return false;
}

}  // namespace qv::web
