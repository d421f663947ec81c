#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qv::web {

// A compiled glob over a whole label: "*" any run of bytes, "?" one byte, "[...]" a byte class
// ("!" or "^" first negates, "a-z" ranges), "\" takes the next byte literally. Separators and
// leading dots are ordinary bytes; matching is case-sensitive.
class GlobPattern {
 public:
  [[nodiscard]] static std::expected<GlobPattern, std::string> compile(std::string_view pattern);

  [[nodiscard]] bool matches(std::string_view text) const;
  [[nodiscard]] const std::string& text() const noexcept { return text_; }

  struct Token {
    enum class Kind { Literal, AnyOne, AnyRun, Class } kind = Kind::Literal;
    std::string bytes;  // Literal: the text; Class: pairs of inclusive range bounds
    bool negated = false;
  };

 private:
  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace qv::web
