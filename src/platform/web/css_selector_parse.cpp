// Selector text to SelectorList: the token rules of CSS Syntax Level 3 that selectors use, and
// the grammar of Selectors Level 4 restricted to what this engine matches.
#include "platform/web/ascii.hpp"
#include "platform/web/css_selector.hpp"
#include "platform/web/html_tag.hpp"
#include "platform/web/utf8.hpp"

namespace qv::web {
namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex_digit(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// CSS Syntax: "newline: U+000A LINE FEED" (CR and FF are folded into it by preprocessing).
bool is_newline(char c) {
  return c == '\n' || c == '\r' || c == '\f';
}
bool is_css_whitespace(char c) {
  return c == ' ' || c == '\t' || is_newline(c);
}
// "ident-start code point: A letter, a non-ASCII code point, or U+005F LOW LINE (_)."
bool is_ident_start(char c) {
  return is_ascii_letter(c) || c == '_' || (c & 0x80) != 0;
}
// "ident code point: An ident-start code point, a digit, or U+002D HYPHEN-MINUS (-)."
bool is_ident_char(char c) {
  return is_ident_start(c) || is_digit(c) || c == '-';
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  std::expected<SelectorList, SelectorError> parse_list() {
    // Selectors 4: <selector-list> = <complex-selector-list> = <complex-selector>#
    SelectorList list;
    for (;;) {
      skip_whitespace();
      auto complex = parse_complex();
      if (!complex) return std::unexpected(complex.error());
      list.selectors.push_back(std::move(*complex));
      skip_whitespace();
      if (at_end()) return list;
      if (peek() != ',') return fail("expected a combinator, ',' or the end");
      ++pos_;
    }
  }

 private:
  std::string_view s_;
  std::size_t pos_ = 0;

  bool at_end() const { return pos_ >= s_.size(); }
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0';
  }
  std::unexpected<SelectorError> fail(std::string message) const {
    return std::unexpected(SelectorError{pos_, std::move(message)});
  }

  // Whitespace and comments. CSS Syntax, "consume comments": "If the next two input code points
  // are U+002F SOLIDUS (/) followed by a U+002A ASTERISK (*), consume them and all following code
  // points up to and including the first U+002A ASTERISK (*) followed by a U+002F SOLIDUS (/), or
  // up to an EOF code point." Returns whether any whitespace (not a comment alone) was passed.
  bool skip_whitespace() {
    bool saw = false;
    for (;;) {
      if (is_css_whitespace(peek()) && !at_end()) {
        saw = true;
        ++pos_;
      } else if (peek() == '/' && peek(1) == '*') {
        const std::size_t close = s_.find("*/", pos_ + 2);
        pos_ = close == std::string_view::npos ? s_.size() : close + 2;
      } else {
        return saw;
      }
    }
  }

  // "Check if two code points are a valid escape: If the first code point is not U+005C REVERSE
  // SOLIDUS (\), return false. Otherwise, if the second code point is a newline, return false.
  // Otherwise, return true."
  bool valid_escape(std::size_t at) const {
    return at < s_.size() && s_[at] == '\\' && !(at + 1 < s_.size() && is_newline(s_[at + 1]));
  }

  // "Check if three code points would start an ident sequence."
  bool would_start_ident() const {
    const char c = peek();
    if (at_end()) return false;
    if (c == '-') {
      // "If the second code point is an ident-start code point or a U+002D HYPHEN-MINUS, or the
      // second and third code points are a valid escape, return true."
      return (pos_ + 1 < s_.size() && (is_ident_start(s_[pos_ + 1]) || s_[pos_ + 1] == '-')) ||
             valid_escape(pos_ + 1);
    }
    if (is_ident_start(c)) return true;
    return valid_escape(pos_);
  }

  // "Consume an escaped code point", with the backslash already consumed.
  void consume_escape(std::string& out) {
    if (at_end()) {
      // "EOF: This is a parse error. Return U+FFFD REPLACEMENT CHARACTER."
      append_utf8(out, 0xFFFD);
      return;
    }
    if (!is_hex_digit(peek())) {
      // "anything else: Return the current input code point." (copied whole, UTF-8 included)
      std::size_t len = 1;
      while (pos_ + len < s_.size() && (static_cast<unsigned char>(s_[pos_ + len]) & 0xC0) == 0x80)
        ++len;
      out.append(s_.substr(pos_, len));
      pos_ += len;
      return;
    }
    // "hex digit: Consume as many hex digits as possible, but no more than 5 ... If the next input
    // code point is whitespace, consume it as well. Interpret the hex digits as a hexadecimal
    // number. If this number is zero, or is for a surrogate, or is greater than the maximum
    // allowed code point, return U+FFFD REPLACEMENT CHARACTER."
    char32_t value = 0;
    for (int n = 0; n < 6 && is_hex_digit(peek()) && !at_end(); ++n, ++pos_) {
      const char h = peek();
      const char32_t digit = is_digit(h) ? static_cast<char32_t>(h - '0')
                                         : static_cast<char32_t>(ascii_lower(h) - 'a' + 10);
      value = value * 16 + digit;
    }
    if (!at_end() && is_css_whitespace(peek())) {
      // A CR LF pair counts as one newline after preprocessing.
      if (peek() == '\r' && peek(1) == '\n') ++pos_;
      ++pos_;
    }
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) value = 0xFFFD;
    append_utf8(out, value);
  }

  // "Consume an ident sequence": repeatedly consume ident code points and escapes.
  std::string consume_ident() {
    std::string out;
    while (!at_end()) {
      if (is_ident_char(peek())) {
        out += s_[pos_++];
      } else if (valid_escape(pos_)) {
        ++pos_;
        consume_escape(out);
      } else {
        break;
      }
    }
    return out;
  }

  // "Consume a string token" ending with `quote`; a raw newline makes it a bad string.
  std::expected<std::string, SelectorError> consume_string() {
    const char quote = s_[pos_++];
    std::string out;
    while (!at_end()) {
      const char c = s_[pos_];
      if (c == quote) {
        ++pos_;
        return out;
      }
      if (is_newline(c)) return fail("newline in a quoted value");
      if (c == '\\') {
        ++pos_;
        if (at_end()) break;  // "If the next input code point is EOF, do nothing."
        if (is_newline(peek())) {
          // "Otherwise, if the next input code point is a newline, consume it."
          if (peek() == '\r' && peek(1) == '\n') ++pos_;
          ++pos_;
          continue;
        }
        consume_escape(out);
        continue;
      }
      out += c;
      ++pos_;
    }
    // "EOF: This is a parse error. Return the <string-token>."
    return out;
  }

  // <complex-selector> = <compound-selector> [ <combinator>? <compound-selector> ]*
  std::expected<ComplexSelector, SelectorError> parse_complex() {
    ComplexSelector complex;
    for (;;) {
      auto compound = parse_compound();
      if (!compound) return std::unexpected(compound.error());
      complex.compounds.push_back(std::move(*compound));

      const bool space = skip_whitespace();
      const char c = peek();
      if (at_end() || c == ',') return complex;
      // <combinator> = '>' | '+' | '~' | [ '|' '|' ]; white space alone is the descendant one.
      if (c == '>' || c == '+' || c == '~') {
        complex.combinators.push_back(c == '>'   ? Combinator::child
                                      : c == '+' ? Combinator::next_sibling
                                                 : Combinator::subsequent_sibling);
        ++pos_;
        skip_whitespace();
      } else if (space) {
        complex.combinators.push_back(Combinator::descendant);
      } else {
        return fail("unsupported selector syntax");
      }
    }
  }

  // <compound-selector> = [ <type-selector>? <subclass-selector>* ]!
  // of which this engine takes <type-selector> without namespace prefixes and the attribute
  // selectors among the subclass selectors.
  std::expected<CompoundSelector, SelectorError> parse_compound() {
    CompoundSelector compound;
    bool any = false;
    if (peek() == '*' && !at_end()) {
      ++pos_;
      any = true;
    } else if (would_start_ident()) {
      std::string name = consume_ident();
      compound.type_lower = ascii_lowered(name);
      const html::Tag tag = html::known_tag(compound.type_lower);
      compound.tag = tag == html::Tag::unknown ? -1 : static_cast<int>(tag);
      compound.type = std::move(name);
      any = true;
    }
    if (peek() == '|') return fail("namespace prefixes are not supported");
    while (peek() == '[' && !at_end()) {
      auto attribute = parse_attribute();
      if (!attribute) return std::unexpected(attribute.error());
      compound.attributes.push_back(std::move(*attribute));
      any = true;
    }
    if (!any) return fail("expected a type or attribute selector");
    return compound;
  }

  // CSS Syntax, "consume a simple block": "EOF: This is a parse error. Return the block." An
  // attribute selector left open at the end of the text is closed there.
  bool close_block() {
    if (at_end()) return true;
    if (peek() != ']') return false;
    ++pos_;
    return true;
  }

  // <attribute-selector> = '[' <wq-name> ']' |
  //                        '[' <wq-name> <attr-matcher> [ <string-token> | <ident-token> ]
  //                            <attr-modifier>? ']'
  // <attr-matcher> = [ '~' | '|' | '^' | '$' | '*' ]? '='
  // <attr-modifier> = i | s
  std::expected<AttributeSelector, SelectorError> parse_attribute() {
    ++pos_;  // '['
    skip_whitespace();
    if (!would_start_ident()) return fail("expected an attribute name");
    AttributeSelector attr;
    attr.name = consume_ident();
    attr.name_lower = ascii_lowered(attr.name);
    skip_whitespace();
    if (close_block()) return attr;
    switch (peek()) {
      case '=':
        attr.matcher = AttributeMatcher::equals;
        break;
      case '~':
        attr.matcher = AttributeMatcher::includes;
        break;
      case '|':
        attr.matcher = AttributeMatcher::dash_match;
        break;
      case '^':
        attr.matcher = AttributeMatcher::prefix;
        break;
      case '$':
        attr.matcher = AttributeMatcher::suffix;
        break;
      case '*':
        attr.matcher = AttributeMatcher::substring;
        break;
      default:
        return fail("expected ']' or an attribute matcher");
    }
    if (at_end()) return fail("expected an attribute matcher");
    ++pos_;
    if (attr.matcher != AttributeMatcher::equals) {
      if (peek() != '=' || at_end()) return fail("expected '=' in the attribute matcher");
      ++pos_;
    }
    skip_whitespace();
    if ((peek() == '"' || peek() == '\'') && !at_end()) {
      auto value = consume_string();
      if (!value) return std::unexpected(value.error());
      attr.value = std::move(*value);
    } else if (would_start_ident()) {
      attr.value = consume_ident();
    } else {
      return fail("expected an identifier or a quoted value");
    }
    skip_whitespace();
    if (would_start_ident()) {
      const std::string modifier = ascii_lowered(consume_ident());
      if (modifier == "i") {
        attr.flag = CaseFlag::insensitive;
      } else if (modifier == "s") {
        attr.flag = CaseFlag::sensitive;
      } else {
        return fail("unknown attribute modifier");
      }
      skip_whitespace();
    }
    if (!close_block()) return fail("expected ']'");
    return attr;
  }
};

}  // namespace

std::expected<SelectorList, SelectorError> parse_selector(std::string_view text) {
  return Parser(text).parse_list();
}

}  // namespace qv::web
