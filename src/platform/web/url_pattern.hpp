#pragma once
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::web {

struct Url;

enum class UrlPatternError {
  Invalid,      // the standard rejects the pattern
  Unsupported,  // valid, but uses a feature this matcher does not implement (regexp groups ...)
};

// The eight components of a pattern as text; an absent one is left open until compilation.
struct UrlPatternInit {
  std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
};

// Splits a constructor string ("https://example.com/*") into component pattern strings.
[[nodiscard]] std::expected<UrlPatternInit, UrlPatternError> parse_constructor_string(
    std::string_view input);

// The components of a parsed address, as the URL getters give them without their delimiters.
struct UrlComponents {
  std::string protocol, username, password, hostname, port, pathname, search, hash;
};

// Components of an address read by the WHATWG URL parser; nullopt if it does not parse.
[[nodiscard]] std::optional<UrlComponents> url_components(std::string_view address);

// A compiled URL pattern: per component a sequence of literal text and wildcards.
class UrlPattern {
 public:
  // From a constructor string; components the string leaves out match anything.
  [[nodiscard]] static std::expected<UrlPattern, UrlPatternError> compile(
      std::string_view constructor_string);
  [[nodiscard]] static std::expected<UrlPattern, UrlPatternError> compile(
      const UrlPatternInit& init);

  [[nodiscard]] bool test(const UrlComponents& url) const;
  [[nodiscard]] bool test(const Url& url) const;
  // Parses the address first; an address that does not parse matches nothing.
  [[nodiscard]] bool test(std::string_view address) const;

  // The pattern text of each component as given.
  [[nodiscard]] const std::string& protocol() const noexcept { return parts_[0].pattern; }
  [[nodiscard]] const std::string& username() const noexcept { return parts_[1].pattern; }
  [[nodiscard]] const std::string& password() const noexcept { return parts_[2].pattern; }
  [[nodiscard]] const std::string& hostname() const noexcept { return parts_[3].pattern; }
  [[nodiscard]] const std::string& port() const noexcept { return parts_[4].pattern; }
  [[nodiscard]] const std::string& pathname() const noexcept { return parts_[5].pattern; }
  [[nodiscard]] const std::string& search() const noexcept { return parts_[6].pattern; }
  [[nodiscard]] const std::string& hash() const noexcept { return parts_[7].pattern; }

  // One part: a literal, a segment wildcard (":name") or a full wildcard ("*"), with the text
  // around it, optional ("?", "*" modifiers) and repeatable ("+", "*" modifiers).
  struct Part {
    enum class Kind { Fixed, Segment, Full } kind = Kind::Fixed;
    std::string prefix, value, suffix;  // value: the literal of a Fixed part
    bool optional = false;
    bool repeat = false;
  };
  struct Component {
    std::string pattern;
    std::vector<Part> parts;
    char segment_stop = 0;  // the byte a ":name" segment may not cross ('/', '.', or none)
    // Most components are a lone "*" or plain text; those skip the general matcher.
    enum class Shape { General, Anything, Exactly } shape = Shape::General;
  };

 private:
  std::array<Component, 8> parts_;
};

}  // namespace qv::web
