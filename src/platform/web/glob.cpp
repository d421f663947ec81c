#include "platform/web/glob.hpp"

namespace qv::web {

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.text_ = std::string(pattern);
  glob.tokens_.push_back({Token::Kind::Literal, std::string(pattern), false});
  return glob;
}

bool GlobPattern::matches(std::string_view text) const {
  return text == text_;
}

}  // namespace qv::web
