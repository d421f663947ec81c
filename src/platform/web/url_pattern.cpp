#include "platform/web/url_pattern.hpp"

#include <cstdint>
#include <utility>

#include "platform/web/ascii.hpp"
#include "platform/web/percent_encode.hpp"
#include "platform/web/url.hpp"

namespace qv::web {
namespace {

using Error = UrlPatternError;
template <class T>
using Result = std::expected<T, Error>;

// ---------------------------------------------------------------------------------------------
// Tokenizing.

enum class TokenType {
  Open,
  Close,
  Regexp,
  Name,
  Char,
  EscapedChar,
  OtherModifier,
  Asterisk,
  End,
  InvalidChar
};

struct Token {
  TokenType type;
  std::size_t index;  // where the token starts in the input
  std::string value;
};

enum class Policy { Strict, Lenient };

bool is_ascii(unsigned char c) {
  return c < 0x80;
}
bool is_name_start(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}
bool is_name_part(unsigned char c) {
  return is_name_start(c) || (c >= '0' && c <= '9');
}

// "To tokenize a given input string input and tokenize policy policy". Code points outside
// ASCII are carried byte by byte: they can only ever be plain "char" tokens here, except inside
// names (where this matcher does not accept them) and regexps (which reject them anyway).
Result<std::vector<Token>> tokenize(std::string_view input, Policy policy) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  // "process a tokenizing error": strict throws, lenient yields an invalid-char token.
  const auto error = [&](std::size_t next, std::size_t value_pos) -> bool {
    if (policy == Policy::Strict) return false;
    tokens.push_back({TokenType::InvalidChar, value_pos, std::string(input.substr(value_pos, 1))});
    i = next;
    return true;
  };
  while (i < input.size()) {
    const auto c = static_cast<unsigned char>(input[i]);
    const auto single = [&](TokenType type) {
      tokens.push_back({type, i, std::string(1, static_cast<char>(c))});
      ++i;
    };
    if (c == '*') {
      single(TokenType::Asterisk);
    } else if (c == '+' || c == '?') {
      single(TokenType::OtherModifier);
    } else if (c == '\\') {
      // "If tokenizer's index is equal to input's code point length − 1: process a tokenizing
      // error given tokenizer, tokenizer's next index, and tokenizer's index."
      if (i + 1 == input.size()) {
        if (!error(i + 1, i)) return std::unexpected(Error::Invalid);
        continue;
      }
      tokens.push_back({TokenType::EscapedChar, i, std::string(1, input[i + 1])});
      i += 2;
    } else if (c == '{') {
      single(TokenType::Open);
    } else if (c == '}') {
      single(TokenType::Close);
    } else if (c == ':') {
      // "Let name position be tokenizer's next index ... while name position is less than
      // input's code point length: ... If valid code point is false break."
      std::size_t pos = i + 1;
      while (pos < input.size()) {
        const auto n = static_cast<unsigned char>(input[pos]);
        if (!is_ascii(n)) return std::unexpected(Error::Unsupported);  // Unicode identifiers
        if (!(pos == i + 1 ? is_name_start(n) : is_name_part(n))) break;
        ++pos;
      }
      // "If name position is less than or equal to name start: process a tokenizing error."
      if (pos == i + 1) {
        if (!error(pos, i)) return std::unexpected(Error::Invalid);
        continue;
      }
      tokens.push_back({TokenType::Name, i, std::string(input.substr(i + 1, pos - i - 1))});
      i = pos;
    } else if (c == '(') {
      // "Let depth be 1. Let regexp position be tokenizer's next index ..."
      int depth = 1;
      std::size_t pos = i + 1;
      bool bad = false;
      while (pos < input.size()) {
        const auto r = static_cast<unsigned char>(input[pos]);
        // "If the result of running is ASCII ... is false: error" and "If regexp position
        // equals regexp start and tokenizer's code point is U+003F (?): error".
        if (!is_ascii(r) || (pos == i + 1 && r == '?')) {
          bad = true;
          break;
        }
        if (r == '\\') {
          if (pos + 1 == input.size() || !is_ascii(static_cast<unsigned char>(input[pos + 1]))) {
            bad = true;
            break;
          }
          pos += 2;
          continue;
        }
        if (r == ')') {
          if (--depth == 0) {
            ++pos;
            break;
          }
        } else if (r == '(') {
          ++depth;
          // "If regexp position is equal to input's code point length − 1 ... error"; a nested
          // group must be non-capturing ("(?").
          if (pos + 1 == input.size() || input[pos + 1] != '?') {
            bad = true;
            break;
          }
        }
        ++pos;
      }
      if (!bad && depth != 0) bad = true;
      // "Let regexp length be regexp position − regexp start − 1. If regexp length is zero:
      // error."
      if (!bad && pos - i - 2 == 0) bad = true;
      if (bad) {
        if (!error(i + 1, i)) return std::unexpected(Error::Invalid);
        continue;
      }
      tokens.push_back({TokenType::Regexp, i, std::string(input.substr(i + 1, pos - i - 2))});
      i = pos;
    } else {
      single(TokenType::Char);
    }
  }
  tokens.push_back({TokenType::End, input.size(), {}});
  return tokens;
}

// ---------------------------------------------------------------------------------------------
// Canonicalizing the fixed text of a component.

using Part = UrlPattern::Part;
using Encoder = Result<std::string> (*)(std::string_view, std::string_view protocol);

constexpr std::string_view kSpecialSchemes[] = {"ftp", "file", "http", "https", "ws", "wss"};

// The default port of a special scheme as text, "" where there is none.
std::string default_port_text(std::string_view scheme) {
  const std::optional<std::uint16_t> port = default_port(scheme);
  return port ? std::to_string(*port) : std::string();
}

// "canonicalize a protocol": a scheme is an ASCII alpha followed by alphanumerics, "+", "-"
// and "."; it is lower-cased.
Result<std::string> encode_protocol(std::string_view value, std::string_view) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    const bool alpha = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
    if (!alpha && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
      return std::unexpected(Error::Invalid);
    out += ascii_lower(static_cast<char>(c));
  }
  return out;
}

// "canonicalize a username" / "canonicalize a password": the userinfo percent-encode set.
Result<std::string> encode_userinfo(std::string_view value, std::string_view) {
  return percent_encode(value, EncodeSet::Userinfo);
}

// "create a dummy URL": the canonicalizers parse into the URL "https://dummy.invalid/".
Url dummy_url() {
  static const Url dummy = parse_url("https://dummy.invalid/").value_or(Url{});
  return dummy;
}

// Runs the URL parser on `value` from `state` over a dummy URL that `prepare` sets up, and reads
// the canonical text back with `read`. Empty text stays empty without a parse.
template <class Prepare, class Read>
Result<std::string> parse_into_dummy(std::string_view value, UrlOverride state, Prepare prepare,
                                     Read read) {
  if (value.empty()) return std::string();
  Url dummy = dummy_url();
  prepare(dummy);
  if (!parse_url_with_override(value, dummy, state)) return std::unexpected(Error::Invalid);
  return read(dummy);
}

// "canonicalize a hostname": the host parser behind the hostname state, as a special URL's
// host whatever the pattern's protocol.
Result<std::string> encode_hostname(std::string_view value, std::string_view) {
  return parse_into_dummy(
      value, UrlOverride::Hostname, [](Url&) {},
      [](const Url& url) { return std::string(url.host_serialized()); });
}

// "canonicalize an IPv6 hostname": hex digits, brackets and colons, lower-cased.
Result<std::string> encode_ipv6_hostname(std::string_view value, std::string_view) {
  std::string out;
  for (char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    const bool digit = c >= '0' && c <= '9';
    const bool hex_letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'f';
    if (!digit && !hex_letter && c != '[' && c != ']' && c != ':')
      return std::unexpected(Error::Invalid);
    out += hex_letter ? static_cast<char>(c | 0x20) : ch;
  }
  return out;
}

// "canonicalize a port": the port state under the pattern's protocol as scheme, so that a
// special scheme's default port becomes empty.
Result<std::string> encode_port(std::string_view value, std::string_view protocol) {
  return parse_into_dummy(
      value, UrlOverride::Port, [&](Url& url) { url.scheme = std::string(protocol); },
      [](const Url& url) { return url.port_text(); });
}

// "canonicalize a pathname": the path start state, dot segments resolved. A value that does
// not start with "/" is parsed behind a "/-" that is taken off again.
Result<std::string> encode_pathname(std::string_view value, std::string_view) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  std::string modified = leading_slash ? std::string() : std::string("/-");
  modified.append(value);
  return parse_into_dummy(
      modified, UrlOverride::PathStart, [](Url& url) { url.path.clear(); },
      [&](const Url& url) {
        return leading_slash ? url.path
                             : url.path.substr(std::min<std::size_t>(2, url.path.size()));
      });
}

// "canonicalize an opaque pathname": the opaque path state.
Result<std::string> encode_opaque_pathname(std::string_view value, std::string_view) {
  return parse_into_dummy(
      value, UrlOverride::OpaquePath,
      [](Url& url) {
        url.path.clear();
        url.opaque_path = true;
      },
      [](const Url& url) { return url.path; });
}

// "canonicalize a search": the query state.
Result<std::string> encode_search(std::string_view value, std::string_view) {
  return parse_into_dummy(
      value, UrlOverride::Query, [](Url& url) { url.query.emplace(); },
      [](const Url& url) { return url.query.value_or(std::string()); });
}

// "canonicalize a hash": the fragment state.
Result<std::string> encode_hash(std::string_view value, std::string_view) {
  return parse_into_dummy(
      value, UrlOverride::Fragment, [](Url& url) { url.fragment.emplace(); },
      [](const Url& url) { return url.fragment.value_or(std::string()); });
}

// ---------------------------------------------------------------------------------------------
// Parsing a pattern string into parts.

struct Options {
  char delimiter = 0;  // 0: none
  char prefix = 0;     // 0: none
};

std::string segment_wildcard_regexp(const Options& options) {
  // "[^" + escape a regexp string(delimiter code point) + "]+?"
  std::string re = "[^";
  if (options.delimiter == '/' || options.delimiter == '.') re += '\\';
  if (options.delimiter) re += options.delimiter;
  return re + "]+?";
}

using Unit = Part;

class PatternParser {
 public:
  PatternParser(std::vector<Token> tokens, Options options, Encoder encoder,
                std::string_view protocol)
      : tokens_(std::move(tokens)),
        options_(options),
        encode_(encoder),
        protocol_(protocol),
        segment_(segment_wildcard_regexp(options)) {}

  // "parse a pattern string"
  Result<std::vector<Unit>> run() {
    while (index_ < tokens_.size()) {
      const Token* char_token = consume(TokenType::Char);
      const Token* name_token = consume(TokenType::Name);
      const Token* wildcard = consume_regexp_or_wildcard(name_token);
      if (name_token || wildcard) {
        std::string prefix = char_token ? char_token->value : std::string();
        // "If prefix is not the empty string and not options's prefix code point: append
        // prefix to pending fixed value, set prefix to the empty string."
        if (!prefix.empty() &&
            (options_.prefix == 0 || prefix != std::string(1, options_.prefix))) {
          pending_ += prefix;
          prefix.clear();
        }
        if (auto r = flush_pending(); !r) return std::unexpected(r.error());
        const Token* modifier = consume_modifier();
        if (auto r = add_part(prefix, name_token, wildcard, "", modifier); !r)
          return std::unexpected(r.error());
        continue;
      }
      const Token* fixed = char_token ? char_token : consume(TokenType::EscapedChar);
      if (fixed) {
        pending_ += fixed->value;
        continue;
      }
      if (consume(TokenType::Open)) {
        std::string prefix = consume_text();
        const Token* inner_name = consume(TokenType::Name);
        const Token* inner_wildcard = consume_regexp_or_wildcard(inner_name);
        std::string suffix = consume_text();
        if (!consume(TokenType::Close)) return std::unexpected(Error::Invalid);
        const Token* modifier = consume_modifier();
        if (auto r = add_part(prefix, inner_name, inner_wildcard, suffix, modifier); !r)
          return std::unexpected(r.error());
        continue;
      }
      if (auto r = flush_pending(); !r) return std::unexpected(r.error());
      if (!consume(TokenType::End)) return std::unexpected(Error::Invalid);
    }
    return std::move(units_);
  }

 private:
  const Token* consume(TokenType type) {
    if (index_ >= tokens_.size() || tokens_[index_].type != type) return nullptr;
    return &tokens_[index_++];
  }
  const Token* consume_modifier() {
    const Token* t = consume(TokenType::OtherModifier);
    return t ? t : consume(TokenType::Asterisk);
  }
  const Token* consume_regexp_or_wildcard(const Token* name_token) {
    const Token* t = consume(TokenType::Regexp);
    if (!name_token && !t) t = consume(TokenType::Asterisk);
    return t;
  }
  std::string consume_text() {
    std::string text;
    while (true) {
      const Token* t = consume(TokenType::Char);
      if (!t) t = consume(TokenType::EscapedChar);
      if (!t) return text;
      text += t->value;
    }
  }

  Result<std::string> encode(std::string_view value) { return encode_(value, protocol_); }

  // "maybe add a part from the pending fixed value"
  Result<void> flush_pending() {
    if (pending_.empty()) return {};
    auto encoded = encode(pending_);
    if (!encoded) return std::unexpected(encoded.error());
    pending_.clear();
    units_.push_back({Part::Kind::Fixed, {}, std::move(*encoded), {}, false, false});
    return {};
  }

  // "add a part"
  Result<void> add_part(const std::string& prefix, const Token* name_token, const Token* wildcard,
                        const std::string& suffix, const Token* modifier_token) {
    bool optional = false, repeat = false;
    if (modifier_token) {
      optional = modifier_token->value == "?" || modifier_token->value == "*";
      repeat = modifier_token->value == "*" || modifier_token->value == "+";
    }
    if (!name_token && !wildcard && !modifier_token) {
      pending_ += prefix;
      return {};
    }
    if (auto r = flush_pending(); !r) return r;
    if (!name_token && !wildcard) {
      if (prefix.empty()) return {};
      auto encoded = encode(prefix);
      if (!encoded) return std::unexpected(encoded.error());
      units_.push_back({Part::Kind::Fixed, {}, std::move(*encoded), {}, optional, repeat});
      return {};
    }
    Part::Kind kind = Part::Kind::Segment;
    if (wildcard && wildcard->type == TokenType::Asterisk) {
      kind = Part::Kind::Full;
    } else if (wildcard) {
      // Only the two wildcard expressions have a meaning here; other regexps are not built.
      if (wildcard->value == ".*")
        kind = Part::Kind::Full;
      else if (wildcard->value != segment_)
        return std::unexpected(Error::Unsupported);
    }
    std::string name = name_token ? name_token->value : std::to_string(next_numeric_name_++);
    for (const std::string& seen : names_)
      if (seen == name) return std::unexpected(Error::Invalid);
    names_.push_back(std::move(name));
    auto encoded_prefix = encode(prefix);
    if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
    auto encoded_suffix = encode(suffix);
    if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
    units_.push_back(
        {kind, std::move(*encoded_prefix), {}, std::move(*encoded_suffix), optional, repeat});
    return {};
  }

  std::vector<Token> tokens_;
  Options options_;
  Encoder encode_;
  std::string_view protocol_;
  std::string segment_;
  std::size_t index_ = 0;
  std::string pending_;
  std::vector<Unit> units_;
  std::vector<std::string> names_;
  int next_numeric_name_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Matching: a backtracking walk over the units, standing in for the standard's regular
// expression. Only whether the whole component matches is asked, so greediness does not matter.

bool match_units(const std::vector<Unit>& units, std::size_t u, std::string_view text,
                 std::size_t pos, char stop, int& budget);

// Matches one occurrence of a unit at pos and calls `next` with each position where it may end.
template <class Next>
bool match_once(const Unit& unit, std::string_view text, std::size_t pos, char stop, Next&& next) {
  if (!text.substr(pos).starts_with(unit.prefix)) return false;
  pos += unit.prefix.size();
  const auto finish = [&](std::size_t end) {
    return text.substr(end).starts_with(unit.suffix) && next(end + unit.suffix.size());
  };
  switch (unit.kind) {
    case Part::Kind::Fixed:
      return text.substr(pos).starts_with(unit.value) && finish(pos + unit.value.size());
    case Part::Kind::Segment:
      for (std::size_t end = pos + 1; end <= text.size(); ++end) {
        if (stop && text[end - 1] == stop) break;
        if (finish(end)) return true;
      }
      return false;
    case Part::Kind::Full:
      for (std::size_t end = text.size() + 1; end-- > pos;)
        if (finish(end)) return true;
      return false;
  }
  return false;
}

bool match_repeats(const std::vector<Unit>& units, std::size_t u, std::string_view text,
                   std::size_t pos, char stop, int& budget) {
  if (--budget < 0) return false;
  const Unit& unit = units[u];
  return match_once(unit, text, pos, stop, [&](std::size_t end) {
    if (match_units(units, u + 1, text, end, stop, budget)) return true;
    // Another repetition must consume something, or it would loop for ever.
    return unit.repeat && end > pos && match_repeats(units, u, text, end, stop, budget);
  });
}

bool match_units(const std::vector<Unit>& units, std::size_t u, std::string_view text,
                 std::size_t pos, char stop, int& budget) {
  if (u == units.size()) return pos == text.size();
  if (match_repeats(units, u, text, pos, stop, budget)) return true;
  return units[u].optional && match_units(units, u + 1, text, pos, stop, budget);
}

// ---------------------------------------------------------------------------------------------
// Parsing a constructor string.

enum class State {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done
};

Result<UrlPattern::Component> compile_component(std::string_view input, Options options,
                                                Encoder encode, std::string_view protocol);
bool component_matches_special_scheme(const UrlPattern::Component& protocol);

// "constructor string parser"
class ConstructorStringParser {
 public:
  explicit ConstructorStringParser(std::string_view input) : input_(input) {}

  // "parse a constructor string"
  Result<UrlPatternInit> run() {
    auto tokens = tokenize(input_, Policy::Lenient);
    if (!tokens) return std::unexpected(tokens.error());
    tokens_ = std::move(*tokens);
    while (index_ < tokens_.size()) {
      increment_ = 1;
      if (tokens_[index_].type == TokenType::End) {
        if (state_ == State::Init) {
          // "If parser's state is "init": rewind; if is a hash prefix, change state to hash;
          // else if is a search prefix, to search; else to pathname (skip 0)."
          rewind();
          if (is_hash_prefix())
            change_state(State::Hash, 1);
          else if (is_search_prefix())
            change_state(State::Search, 1);
          else
            change_state(State::Pathname, 0);
          index_ += increment_;
          continue;
        }
        if (state_ == State::Authority) {
          rewind_and_set(State::Hostname);
          index_ += increment_;
          continue;
        }
        change_state(State::Done, 0);
        break;
      }
      // "If parser's group depth is greater than 0: if is a group close, decrement; otherwise
      // increment token index by token increment and continue."
      if (group_depth_ > 0) {
        if (is_type(TokenType::Close)) {
          --group_depth_;
        } else {
          index_ += increment_;
          continue;
        }
      }
      if (is_type(TokenType::Open)) {
        ++group_depth_;
        index_ += increment_;
        continue;
      }
      switch (state_) {
        case State::Init:
          if (is_char(':')) rewind_and_set(State::Protocol);
          break;
        case State::Protocol:
          if (is_char(':')) {
            if (auto r = compute_special_flag(); !r) return std::unexpected(r.error());
            State next = State::Pathname;
            std::size_t skip = 1;
            if (is_char('/', 1) && is_char('/', 2)) {
              next = State::Authority;
              skip = 3;
            } else if (special_) {
              next = State::Authority;
            }
            change_state(next, skip);
          }
          break;
        case State::Authority:
          if (is_char('@'))
            rewind_and_set(State::Username);
          else if (is_char('/') || is_search_prefix() || is_hash_prefix())
            rewind_and_set(State::Hostname);
          break;
        case State::Username:
          if (is_char(':'))
            change_state(State::Password, 1);
          else if (is_char('@'))
            change_state(State::Hostname, 1);
          break;
        case State::Password:
          if (is_char('@')) change_state(State::Hostname, 1);
          break;
        case State::Hostname:
          if (is_char('[')) {
            ++bracket_depth_;
            break;
          }
          if (is_char(']')) {
            --bracket_depth_;
            break;
          }
          if (is_char(':') && bracket_depth_ == 0) {
            change_state(State::Port, 1);
            break;
          }
          // Each later component ends where the ones after it begin, so the hostname also ends
          // where a port would, the port where a pathname would, and so on.
          [[fallthrough]];
        case State::Port:
          if (is_char('/')) {
            change_state(State::Pathname, 0);
            break;
          }
          // Otherwise the port ends where a pathname would.
          [[fallthrough]];
        case State::Pathname:
          if (is_search_prefix()) {
            change_state(State::Search, 1);
            break;
          }
          // Otherwise the pathname ends where a search would.
          [[fallthrough]];
        case State::Search:
          if (is_hash_prefix()) change_state(State::Hash, 1);
          break;
        case State::Hash:
        case State::Done:
          break;
      }
      index_ += increment_;
    }
    // "If parser's result["hostname"] exists and parser's result["port"] does not exist, then
    // set parser's result["port"] to the empty string."
    if (result_.hostname && !result_.port) result_.port = "";
    return std::move(result_);
  }

 private:
  const Token& safe_token(std::size_t i) const {
    return i < tokens_.size() ? tokens_[i] : tokens_.back();
  }
  bool is_type(TokenType type) const { return safe_token(index_).type == type; }
  // "is a non-special pattern char": a char, escaped-char or invalid-char token of that value.
  bool is_char(char c, std::size_t offset = 0) const {
    const Token& t = safe_token(index_ + offset);
    return t.value.size() == 1 && t.value[0] == c &&
           (t.type == TokenType::Char || t.type == TokenType::EscapedChar ||
            t.type == TokenType::InvalidChar);
  }
  bool is_hash_prefix() const { return is_char('#'); }
  // "is a search prefix": a "?" that cannot be a modifier of what precedes it.
  bool is_search_prefix() const {
    if (is_char('?')) return true;
    if (safe_token(index_).value != "?") return false;
    if (index_ == 0) return true;
    const TokenType before = tokens_[index_ - 1].type;
    return !(before == TokenType::Name || before == TokenType::Regexp ||
             before == TokenType::Close || before == TokenType::Asterisk);
  }
  void rewind() {
    index_ = component_start_;
    increment_ = 0;
  }
  void rewind_and_set(State state) {
    rewind();
    state_ = state;
  }
  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = safe_token(index_).index;
    return std::string(input_.substr(start, end - start));
  }
  // The result component that a state fills when it ends; init, authority and done fill none.
  std::optional<std::string>* slot(State state) {
    using Member = std::optional<std::string> UrlPatternInit::*;
    static constexpr Member kSlots[] = {
        nullptr,
        &UrlPatternInit::protocol,
        nullptr,
        &UrlPatternInit::username,
        &UrlPatternInit::password,
        &UrlPatternInit::hostname,
        &UrlPatternInit::port,
        &UrlPatternInit::pathname,
        &UrlPatternInit::search,
        &UrlPatternInit::hash,
        nullptr,
    };
    const Member member = kSlots[static_cast<std::size_t>(state)];
    return member ? &(result_.*member) : nullptr;
  }
  // "change state"
  void change_state(State next, std::size_t skip) {
    if (std::optional<std::string>* s = slot(state_)) *s = make_component_string();
    if (state_ != State::Init && next != State::Done) {
      const auto before = [this](State limit) { return state_ <= limit && state_ != State::Init; };
      if (before(State::Password) && next >= State::Port && next <= State::Hash &&
          !result_.hostname)
        result_.hostname = "";
      if (before(State::Port) && (next == State::Search || next == State::Hash) &&
          !result_.pathname)
        result_.pathname = special_ ? "/" : "";
      if (before(State::Pathname) && next == State::Hash && !result_.search) result_.search = "";
    }
    state_ = next;
    index_ += skip;
    component_start_ = index_;
    increment_ = 0;
  }
  // "compute protocol matches a special scheme flag"
  Result<void> compute_special_flag() {
    auto protocol = compile_component(make_component_string(), {}, encode_protocol, {});
    if (!protocol) return std::unexpected(protocol.error());
    special_ = component_matches_special_scheme(*protocol);
    return {};
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0, index_ = 0, increment_ = 1;
  int group_depth_ = 0, bracket_depth_ = 0;
  bool special_ = false;
  State state_ = State::Init;
};

Result<UrlPattern::Component> compile_component(std::string_view input, Options options,
                                                Encoder encode, std::string_view protocol) {
  auto tokens = tokenize(input, Policy::Strict);
  if (!tokens) return std::unexpected(tokens.error());
  auto parts = PatternParser(std::move(*tokens), options, encode, protocol).run();
  if (!parts) return std::unexpected(parts.error());
  using Shape = UrlPattern::Component::Shape;
  Shape shape = Shape::General;
  if (parts->empty()) {
    shape = Shape::Exactly;
  } else if (parts->size() == 1) {
    const Part& only = parts->front();
    if (only.kind == Part::Kind::Full && only.prefix.empty() && only.suffix.empty())
      shape = Shape::Anything;
    else if (only.kind == Part::Kind::Fixed && !only.optional && !only.repeat)
      shape = Shape::Exactly;
  }
  return UrlPattern::Component{std::string(input), std::move(*parts), options.delimiter, shape};
}

bool component_matches(const UrlPattern::Component& component, std::string_view text) {
  switch (component.shape) {
    case UrlPattern::Component::Shape::Anything:
      return true;
    case UrlPattern::Component::Shape::Exactly:
      return component.parts.empty() ? text.empty() : text == component.parts.front().value;
    case UrlPattern::Component::Shape::General:
      break;
  }
  int budget = 1 << 16;
  return match_units(component.parts, 0, text, 0, component.segment_stop, budget);
}

bool component_matches_special_scheme(const UrlPattern::Component& protocol) {
  for (std::string_view scheme : kSpecialSchemes)
    if (component_matches(protocol, scheme)) return true;
  return false;
}

// "hostname pattern is an IPv6 address"
bool is_ipv6_pattern(std::string_view input) {
  if (input.size() < 2) return false;
  return input[0] == '[' || ((input[0] == '{' || input[0] == '\\') && input[1] == '[');
}

}  // namespace

std::expected<UrlPatternInit, UrlPatternError> parse_constructor_string(std::string_view input) {
  return ConstructorStringParser(input).run();
}

std::optional<UrlComponents> url_components(std::string_view address) {
  auto url = parse_url(address);
  if (!url) return std::nullopt;
  return UrlComponents{std::move(url->scheme),
                       std::move(url->username),
                       std::move(url->password),
                       url->host.value_or(std::string()),
                       url->port_text(),
                       std::move(url->path),
                       url->query.value_or(std::string()),
                       url->fragment.value_or(std::string())};
}

std::expected<UrlPattern, UrlPatternError> UrlPattern::compile(std::string_view input) {
  auto init = parse_constructor_string(input);
  if (!init) return std::unexpected(init.error());
  // Without a base URL a constructor string must name its protocol.
  if (!init->protocol) return std::unexpected(UrlPatternError::Invalid);
  return compile(*init);
}

std::expected<UrlPattern, UrlPatternError> UrlPattern::compile(const UrlPatternInit& init) {
  // "process a URLPatternInit" for a pattern: delimiters come off, missing components become
  // "*", and a special scheme's default port becomes empty.
  const auto value = [](const std::optional<std::string>& component, char lead, char trail) {
    if (!component) return std::string("*");
    std::string_view text(*component);
    if (lead && text.starts_with(lead)) text.remove_prefix(1);
    if (trail && text.ends_with(trail)) text.remove_suffix(1);
    return std::string(text);
  };
  const std::string protocol_text = value(init.protocol, 0, ':');
  std::string port_text = value(init.port, 0, 0);
  if (!port_text.empty() && default_port_text(protocol_text) == port_text) port_text.clear();

  UrlPattern pattern;
  auto protocol = compile_component(protocol_text, {}, encode_protocol, {});
  if (!protocol) return std::unexpected(protocol.error());
  // Fixed text of later components is canonicalized in the light of a literal protocol.
  const std::string_view scheme = protocol_text;
  const bool special = component_matches_special_scheme(*protocol);
  const std::string hostname_text = value(init.hostname, 0, 0);

  struct Spec {
    std::string text;
    Options options;
    Encoder encode;
  };
  const Spec specs[7] = {
      {value(init.username, 0, 0), {}, encode_userinfo},
      {value(init.password, 0, 0), {}, encode_userinfo},
      {hostname_text,
       {'.', 0},
       is_ipv6_pattern(hostname_text) ? encode_ipv6_hostname : encode_hostname},
      {port_text, {}, encode_port},
      {value(init.pathname, 0, 0), special ? Options{'/', '/'} : Options{},
       special ? encode_pathname : encode_opaque_pathname},
      {value(init.search, '?', 0), {}, encode_search},
      {value(init.hash, '#', 0), {}, encode_hash},
  };
  pattern.parts_[0] = std::move(*protocol);
  for (std::size_t i = 0; i < 7; ++i) {
    auto component = compile_component(specs[i].text, specs[i].options, specs[i].encode, scheme);
    if (!component) return std::unexpected(component.error());
    pattern.parts_[i + 1] = std::move(*component);
  }
  return pattern;
}

bool UrlPattern::test(const UrlComponents& url) const {
  const std::string_view values[8] = {url.protocol, url.username, url.password, url.hostname,
                                      url.port,     url.pathname, url.search,   url.hash};
  for (std::size_t i = 0; i < parts_.size(); ++i)
    if (!component_matches(parts_[i], values[i])) return false;
  return true;
}

bool UrlPattern::test(const Url& url) const {
  const std::string port = url.port_text();
  const std::string_view values[8] = {url.scheme,
                                      url.username,
                                      url.password,
                                      url.host_serialized(),
                                      port,
                                      url.path,
                                      url.query ? std::string_view(*url.query) : "",
                                      url.fragment ? std::string_view(*url.fragment) : ""};
  for (std::size_t i = 0; i < parts_.size(); ++i)
    if (!component_matches(parts_[i], values[i])) return false;
  return true;
}

bool UrlPattern::test(std::string_view address) const {
  auto url = parse_url(address);
  return url && test(*url);
}

}  // namespace qv::web
