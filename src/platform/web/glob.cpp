/*
 * Compiles a glob pattern into a list of tokens and matches whole texts against that list. compile
 * reads the pattern once: literal bytes gather into one Literal token, and each "?", run of "*"
 * and "[...]" class becomes its own token. compile fails on a trailing escape, an unclosed class
 * or a range whose bounds are out of order. matches scans the text greedily, remembering only the
 * latest "*" as its point to retry from.
 */
#include "platform/web/glob.hpp"

#include <utility>

namespace qv::web {

std::expected<GlobPattern, std::string> GlobPattern::compile(std::string_view pattern) {
  GlobPattern glob;
  glob.text_ = std::string(pattern);
  std::string literal;
  // Each non-literal token and the end of the pattern flush the pending bytes, so "a\*b" becomes
  // the single Literal "a*b".
  const auto flush = [&] {
    if (literal.empty()) return;
    glob.tokens_.push_back({Token::Kind::Literal, std::move(literal), false});
    literal.clear();
  };
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      // The pre-increment consumes the escaped byte, so a lone "\" at the end has nothing to
      // escape.
      if (++i == pattern.size()) return std::unexpected("glob ends in an escape: " + glob.text_);
      literal += pattern[i];
    } else if (c == '*') {
      flush();
      // Runs of "*" mean the same as one.
      if (glob.tokens_.empty() || glob.tokens_.back().kind != Token::Kind::AnyRun)
        glob.tokens_.push_back({Token::Kind::AnyRun, {}, false});
    } else if (c == '?') {
      flush();
      glob.tokens_.push_back({Token::Kind::AnyOne, {}, false});
    } else if (c == '[') {
      flush();
      Token token{Token::Kind::Class, {}, false};
      std::size_t j = i + 1;
      if (j < pattern.size() && (pattern[j] == '!' || pattern[j] == '^')) {
        token.negated = true;
        ++j;
      }
      // A "]" right after the opening (and its negation) is a member, not the end.
      bool first = true;
      // The loop stops at the first "]" that is not the first member, so "[]a]" and "[!]]" both
      // hold "]".
      for (; j < pattern.size() && (pattern[j] != ']' || first); ++j, first = false) {
        char low = pattern[j];
        if (low == '\\' && j + 1 < pattern.size()) low = pattern[++j];
        char high = low;
        // A "-" makes a range only when a byte other than "]" follows it: in "[a-]" both "a" and
        // "-" are single members.
        if (j + 2 < pattern.size() && pattern[j + 1] == '-' && pattern[j + 2] != ']') {
          j += 2;
          high = pattern[j];
          if (high == '\\' && j + 1 < pattern.size()) high = pattern[++j];
        }
        if (static_cast<unsigned char>(high) < static_cast<unsigned char>(low))
          return std::unexpected("glob class range out of order: " + glob.text_);
        // Every member is stored as a low/high pair, so a single byte "x" is stored as "xx".
        token.bytes += low;
        token.bytes += high;
      }
      if (j >= pattern.size()) return std::unexpected("glob class not closed: " + glob.text_);
      glob.tokens_.push_back(std::move(token));
      // The outer loop's ++i then steps past the closing "]".
      i = j;
    } else {
      literal += c;
    }
  }
  flush();
  return glob;
}

namespace {

// Bounds compare as unsigned bytes, so bytes of 0x80 and above sort after ASCII; a negated class
// matches exactly the bytes no pair covers.
bool in_class(const GlobPattern::Token& token, char c) {
  const auto u = static_cast<unsigned char>(c);
  bool hit = false;
  for (std::size_t k = 0; k + 1 < token.bytes.size() && !hit; k += 2)
    hit = static_cast<unsigned char>(token.bytes[k]) <= u &&
          u <= static_cast<unsigned char>(token.bytes[k + 1]);
  return hit != token.negated;
}

}  // namespace

bool GlobPattern::matches(std::string_view text) const {
  using Kind = Token::Kind;
  // Greedy match with one backtrack point at the latest "*": linear for patterns without
  // nested alternatives, which globs do not have.
  std::size_t t = 0, pos = 0;
  // A star_token equal to tokens_.size() means no "*" has been seen, so a mismatch fails outright.
  std::size_t star_token = tokens_.size(), star_pos = 0;
  while (true) {
    if (t < tokens_.size()) {
      const Token& token = tokens_[t];
      bool ok = false;
      switch (token.kind) {
        case Kind::Literal:
          ok = text.substr(pos).starts_with(token.bytes);
          if (ok) pos += token.bytes.size();
          break;
        case Kind::AnyOne:
          ok = pos < text.size();
          if (ok) ++pos;
          break;
        case Kind::Class:
          ok = pos < text.size() && in_class(token, text[pos]);
          if (ok) ++pos;
          break;
        case Kind::AnyRun:
          // A "*" first takes nothing; the recorded position is where it grows from when a later
          // token fails.
          star_token = t;
          star_pos = pos;
          ok = true;
          break;
      }
      if (ok) {
        ++t;
        continue;
      }
    } else if (pos == text.size()) {
      return true;
    }
    // Mismatch or text left over: let the last "*" take one more byte.
    if (star_token == tokens_.size() || star_pos >= text.size()) return false;
    // The tokens after the "*" rerun from one byte further on. For "*b" on "ab", the Literal fails
    // at 0, the retry from 1 matches, and pos reaches the end.
    t = star_token + 1;
    pos = ++star_pos;
  }
}

}  // namespace qv::web
