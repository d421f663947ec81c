// The basic URL parser of the WHATWG URL Standard, run over UTF-8 bytes: every code point that
// the state machine compares against is ASCII, so a byte-wise walk sees the same decisions, and
// non-ASCII code points reach the percent-encoder or the host parser whole.
#include <array>
#include <cstring>

#include "platform/web/ascii.hpp"
#include "platform/web/percent_encode.hpp"
#include "platform/web/url.hpp"
#include "platform/web/url_host.hpp"
#include "platform/web/utf8.hpp"

namespace qv::web {
namespace {

enum class State : std::uint8_t {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

constexpr bool is_alpha(char c) noexcept {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
constexpr bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// "A Windows drive letter is two code points, of which the first is an ASCII alpha and the second
// is either U+003A (:) or U+007C (|). A normalized Windows drive letter is a Windows drive letter
// of which the second code point is U+003A (:)."
bool is_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) noexcept {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}
// "A string starts with a Windows drive letter if all of the following are true: its length is
// greater than or equal to 2; its first two code points are a Windows drive letter; its length
// is 2 or its third code point is U+002F (/), U+005C (\), U+003F (?), or U+0023 (#)."
bool starts_with_windows_drive_letter(std::string_view s) noexcept {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  const char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// "A single-dot URL path segment is "." or an ASCII case-insensitive match for "%2e"."
bool is_single_dot(std::string_view s) noexcept {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && ascii_lower(s[2]) == 'e');
}
// "A double-dot URL path segment is ".." or an ASCII case-insensitive match for ".%2e", "%2e.",
// or "%2e%2e"."
bool is_double_dot(std::string_view s) noexcept {
  switch (s.size()) {
    case 2:
      return s == "..";
    case 4:
      return (s[0] == '.' && is_single_dot(s.substr(1))) ||
             (s[3] == '.' && is_single_dot(s.substr(0, 3)));
    case 6:
      return is_single_dot(s.substr(0, 3)) && is_single_dot(s.substr(3));
    default:
      return false;
  }
}

// The first segment of a list path held as "/seg/seg"; empty if the list is empty.
std::string_view first_segment(std::string_view path) noexcept {
  if (path.empty()) return {};
  const std::size_t end = path.find('/', 1);
  return path.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
}
std::size_t segment_count(std::string_view path) noexcept {
  std::size_t n = 0;
  for (char c : path) n += c == '/';
  return n;
}

bool is_file_scheme(std::string_view scheme) noexcept {
  return scheme == "file";
}

// "To shorten a url's path: 1. Assert: url does not have an opaque path. 2. Let path be url's
// path. 3. If url's scheme is "file", path's size is 1, and path[0] is a normalized Windows drive
// letter, then return. 4. Remove path's last item, if any."
void shorten_path(Url& url) {
  std::string& path = url.path;
  if (is_file_scheme(url.scheme) && segment_count(path) == 1 &&
      is_normalized_windows_drive_letter(first_segment(path)))
    return;
  const std::size_t last = path.rfind('/');
  if (last != std::string::npos) path.resize(last);
}

// "An ASCII tab or newline is U+0009 TAB, U+000A LF, or U+000D CR."
constexpr bool is_tab_or_newline(char c) noexcept {
  return c == '\t' || c == '\n' || c == '\r';
}

// Byte classes for the runs that the states below take in one go.
enum : std::uint8_t {
  kSlash = 1,        // "/"
  kBackslash = 2,    // "\"
  kQueryHash = 4,    // "?" and "#"
  kColon = 8,        // ":"
  kBracket = 16,     // "[" and "]"
  kSchemeChar = 32,  // ASCII alphanumeric, "+", "-", "."
  kTabOrNewline = 64,
  kNonAscii = 128,
};
consteval std::array<std::uint8_t, 256> make_byte_classes() {
  std::array<std::uint8_t, 256> t{};
  t['/'] = kSlash;
  t['\\'] = kBackslash;
  t['?'] = t['#'] = kQueryHash;
  t[':'] = kColon;
  t['['] = t[']'] = kBracket;
  t['\t'] = t['\n'] = t['\r'] = kTabOrNewline;
  for (int b = 0x80; b < 0x100; ++b) t[static_cast<std::size_t>(b)] = kNonAscii;
  for (int b = 0; b < 256; ++b)
    if (is_alpha(static_cast<char>(b)) || is_digit(static_cast<char>(b)) || b == '+' || b == '-' ||
        b == '.')
      t[static_cast<std::size_t>(b)] |= kSchemeChar;
  return t;
}
constexpr std::array<std::uint8_t, 256> kByteClass = make_byte_classes();

// The index of the first byte at or after `from` whose class meets `mask`, or the size.
std::size_t find_class(std::string_view s, std::size_t from, std::uint8_t mask) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(s.data());
  const auto hit = [&](std::size_t k) { return kByteClass[bytes[k]] & mask; };
  while (from + 4 <= s.size() && !(hit(from) | hit(from + 1) | hit(from + 2) | hit(from + 3)))
    from += 4;
  while (from < s.size() && !hit(from)) ++from;
  return from;
}

class Parser {
 public:
  Parser(std::string_view input, Url& url, const Url* base, std::optional<State> state_override)
      : input_(input), url_(url), base_(base), override_(state_override) {}

  // Returns the error on failure; for a state override, std::nullopt means success.
  std::optional<UrlError> run(State state);

 private:
  bool at_end() const noexcept { return p_ >= input_.size(); }
  // The code point at the pointer, or '\0' standing for EOF (a real NUL never reaches a check
  // that tells it from EOF: each such check tests at_end() first).
  char c() const noexcept { return at_end() ? '\0' : input_[p_]; }
  std::string_view remaining() const noexcept {
    return p_ + 1 < input_.size() ? input_.substr(p_ + 1) : std::string_view();
  }
  bool special() const noexcept { return special_; }
  // "/", "?", "#", and "\" for a special URL: the code points that end an authority, a host or
  // a path segment.
  std::uint8_t delimiters() const noexcept {
    return static_cast<std::uint8_t>(kSlash | kQueryHash | (special_ ? kBackslash : 0));
  }
  void set_scheme(std::string_view scheme) {
    url_.scheme.assign(scheme);
    special_ = is_special_scheme(url_.scheme);
  }
  std::optional<UrlError> set_host(std::string_view text) {
    auto host = parse_host(text, !special());
    if (!host) return host.error();
    url_.host = std::move(host->text);
    url_.host_kind = host->kind;
    return std::nullopt;
  }
  void append_segment(std::string_view segment) {
    url_.path += '/';
    url_.path += segment;
  }
  // The relative and the file state, once the URL has taken base's path and query: "1. If c is
  // U+003F (?), then set url's query to the empty string and state to query state. 2. Otherwise,
  // if c is U+0023 (#), set url's fragment to the empty string and state to fragment state."
  // Nothing for any other code point.
  std::optional<State> start_query_or_fragment() {
    if (c() == '?') {
      url_.query.emplace();
      return State::Query;
    }
    if (c() == '#') {
      url_.fragment.emplace();
      return State::Fragment;
    }
    return std::nullopt;
  }

  std::string_view input_;
  Url& url_;
  const Url* base_;
  std::optional<State> override_;
  std::size_t p_ = 0;
  std::string buffer_;
  bool special_ = false;
  bool inside_brackets_ = false;
};

std::optional<UrlError> Parser::run(State state) {
  special_ = is_special_scheme(url_.scheme);
  // "Keep running the following state machine by switching on state. If after a run pointer
  // points to the EOF code point, go to the next step. Otherwise, increase pointer by 1 and
  // continue with the state machine."
  // Steps that "decrease pointer by 1" are written as `continue` without the increase.
  for (;;) {
    switch (state) {
      case State::SchemeStart:
        // "1. If c is an ASCII alpha, append c, lowercased, to buffer, and set state to scheme
        //     state.
        //  2. Otherwise, if state override is not given, set state to no scheme state and
        //     decrease pointer by 1.
        //  3. Otherwise, return failure."
        if (!at_end() && is_alpha(c())) {
          buffer_ += ascii_lower(c());
          state = State::Scheme;
        } else if (!override_) {
          state = State::NoScheme;
          continue;
        } else {
          return UrlError::MissingScheme;
        }
        break;

      case State::Scheme: {
        // "1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.), append c,
        //     lowercased, to buffer."
        // The whole run at once: the scheme is short and ends at the first other byte.
        std::size_t end = p_;
        while (end < input_.size() &&
               (kByteClass[static_cast<unsigned char>(input_[end])] & kSchemeChar))
          ++end;
        const std::size_t from = buffer_.size();
        buffer_.append(input_.data() + p_, end - p_);
        for (std::size_t i = from; i < buffer_.size(); ++i) buffer_[i] = ascii_lower(buffer_[i]);
        p_ = end;
        if (!at_end() && c() == ':') {
          // "2. Otherwise, if c is U+003A (:), then:
          //  1. If state override is given, then: if url's scheme is a special scheme and buffer
          //     is not a special scheme, then return; if url's scheme is not a special scheme
          //     and buffer is a special scheme, then return; if url includes credentials or has
          //     a non-null port, and buffer is "file", then return; if url's scheme is "file"
          //     and its host is an empty host, then return."
          const bool buffer_special = is_special_scheme(buffer_);
          if (override_) {
            if (special() != buffer_special) return std::nullopt;
            if ((url_.has_credentials() || url_.port) && buffer_ == "file") return std::nullopt;
            if (is_file_scheme(url_.scheme) && url_.host && url_.host->empty()) return std::nullopt;
          }
          // "2. Set url's scheme to buffer.
          //  3. If state override is given, then: if url's port is url's scheme's default port,
          //     then set url's port to null; return."
          url_.scheme.swap(buffer_);
          special_ = buffer_special;
          if (override_) {
            if (url_.port && *url_.port != 0 && *url_.port == default_port_or_zero(url_.scheme))
              url_.port.reset();
            return std::nullopt;
          }
          // "4. Set buffer to the empty string."
          buffer_.clear();
          if (is_file_scheme(url_.scheme)) {
            // "5. If url's scheme is "file", then: ... set state to file state."
            state = State::File;
          } else if (special() && base_ && base_->scheme == url_.scheme) {
            // "6. Otherwise, if url is special, base is non-null, and base's scheme is url's
            //     scheme: assert: base is special; set state to special relative or authority
            //     state."
            state = State::SpecialRelativeOrAuthority;
          } else if (special()) {
            // "7. Otherwise, if url is special, set state to special authority slashes state."
            state = State::SpecialAuthoritySlashes;
          } else if (remaining().starts_with('/')) {
            // "8. Otherwise, if remaining starts with an U+002F (/), set state to path or
            //     authority state and increase pointer by 1."
            state = State::PathOrAuthority;
            ++p_;
          } else {
            // "9. Otherwise, set url's path to the empty string and set state to opaque path
            //     state."
            url_.path.clear();
            url_.opaque_path = true;
            state = State::OpaquePath;
          }
        } else if (!override_) {
          // "3. Otherwise, if state override is not given, set buffer to the empty string,
          //     state to no scheme state, and start over (from the first code point in input)."
          buffer_.clear();
          state = State::NoScheme;
          p_ = 0;
          continue;
        } else {
          // "4. Otherwise, return failure."
          return UrlError::MissingScheme;
        }
        break;
      }

      case State::NoScheme:
        // "1. If base is null, or base has an opaque path and c is not U+0023 (#),
        //     missing-scheme-non-relative-URL validation error, return failure."
        if (!base_ || (base_->opaque_path && (at_end() || c() != '#')))
          return UrlError::MissingScheme;
        if (base_->opaque_path) {
          // "2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's scheme to
          //     base's scheme, url's path to base's path, url's query to base's query, url's
          //     fragment to the empty string, and set state to fragment state."
          set_scheme(base_->scheme);
          url_.path = base_->path;
          url_.opaque_path = true;
          url_.query = base_->query;
          url_.fragment.emplace();
          state = State::Fragment;
        } else {
          // "3. Otherwise, if base's scheme is not "file", set state to relative state and
          //     decrease pointer by 1.
          //  4. Otherwise, set state to file state and decrease pointer by 1."
          state = base_->scheme != "file" ? State::Relative : State::File;
          continue;
        }
        break;

      case State::SpecialRelativeOrAuthority:
        // "1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
        //     authority ignore slashes state and increase pointer by 1.
        //  2. Otherwise, special-scheme-missing-following-solidus validation error, set state to
        //     relative state and decrease pointer by 1."
        if (!at_end() && c() == '/' && remaining().starts_with('/')) {
          state = State::SpecialAuthorityIgnoreSlashes;
          ++p_;
        } else {
          state = State::Relative;
          continue;
        }
        break;

      case State::PathOrAuthority:
        // "1. If c is U+002F (/), then set state to authority state.
        //  2. Otherwise, set state to path state, and decrease pointer by 1."
        if (!at_end() && c() == '/') {
          state = State::Authority;
        } else {
          state = State::Path;
          continue;
        }
        break;

      case State::Relative:
        // "1. Assert: base's scheme is not "file". 2. Set url's scheme to base's scheme."
        set_scheme(base_->scheme);
        if (!at_end() && (c() == '/' || (special() && c() == '\\'))) {
          // "3. If c is U+002F (/), then set state to relative slash state.
          //  4. Otherwise, if url is special and c is U+005C (\), invalid-reverse-solidus
          //     validation error, set state to relative slash state."
          state = State::RelativeSlash;
        } else {
          // "5. Otherwise: set url's username to base's username, url's password to base's
          //     password, url's host to base's host, url's port to base's port, url's path to a
          //     clone of base's path, and url's query to base's query."
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.host_kind = base_->host_kind;
          url_.port = base_->port;
          url_.path = base_->path;
          url_.query = base_->query;
          if (at_end()) break;
          if (const auto next = start_query_or_fragment()) {
            state = *next;
          } else {
            // "3. Otherwise, if c is not the EOF code point: set url's query to null; shorten
            //     url's path; set state to path state and decrease pointer by 1."
            url_.query.reset();
            shorten_path(url_);
            state = State::Path;
            continue;
          }
        }
        break;

      case State::RelativeSlash:
        // "1. If url is special and c is U+002F (/) or U+005C (\), then: ... set state to special
        //     authority ignore slashes state.
        //  2. Otherwise, if c is U+002F (/), then set state to authority state.
        //  3. Otherwise, set url's username to base's username, url's password to base's
        //     password, url's host to base's host, url's port to base's port, state to path
        //     state, and then, decrease pointer by 1."
        if (!at_end() && special() && (c() == '/' || c() == '\\')) {
          state = State::SpecialAuthorityIgnoreSlashes;
        } else if (!at_end() && c() == '/') {
          state = State::Authority;
        } else {
          url_.username = base_->username;
          url_.password = base_->password;
          url_.host = base_->host;
          url_.host_kind = base_->host_kind;
          url_.port = base_->port;
          state = State::Path;
          continue;
        }
        break;

      case State::SpecialAuthoritySlashes:
        // "1. If c is U+002F (/) and remaining starts with U+002F (/), then set state to special
        //     authority ignore slashes state and increase pointer by 1.
        //  2. Otherwise, special-scheme-missing-following-solidus validation error, set state to
        //     special authority ignore slashes state and decrease pointer by 1."
        state = State::SpecialAuthorityIgnoreSlashes;
        if (!at_end() && c() == '/' && remaining().starts_with('/')) {
          ++p_;
        } else {
          continue;
        }
        break;

      case State::SpecialAuthorityIgnoreSlashes:
        // "1. If c is neither U+002F (/) nor U+005C (\), then set state to authority state and
        //     decrease pointer by 1.
        //  2. Otherwise, special-scheme-missing-following-solidus validation error."
        if (at_end() || (c() != '/' && c() != '\\')) {
          state = State::Authority;
          continue;
        }
        break;

      case State::Authority: {
        // Find the end of the authority first, then its last "@": the standard walks the same
        // code points one at a time with the same outcome.
        // "2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
        //     U+003F (?), or U+0023 (#); url is special and c is U+005C (\)"
        const std::size_t end = find_class(input_, p_, delimiters());
        const std::string_view authority = input_.substr(p_, end - p_);
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
          // "1. If c is U+0040 (@), then: ... if atSignSeen is true, then prepend "%40" to
          //     buffer; set atSignSeen to true; for each codePoint in buffer: if codePoint is
          //     U+003A (:) and passwordTokenSeen is false, then set passwordTokenSeen to true
          //     and continue; let encodedCodePoints be the result of running UTF-8
          //     percent-encode codePoint using the userinfo percent-encode set; if
          //     passwordTokenSeen is true, then append encodedCodePoints to url's password;
          //     otherwise, append encodedCodePoints to url's username."
          // Every "@" but the last is thereby kept as "%40", and the first ":" splits.
          const std::string_view userinfo = authority.substr(0, at);
          const std::size_t colon = userinfo.find(':');
          percent_encode_append(url_.username, userinfo.substr(0, colon), EncodeSet::Userinfo);
          if (colon != std::string_view::npos)
            percent_encode_append(url_.password, userinfo.substr(colon + 1), EncodeSet::Userinfo);
          // "2. ... 1. If atSignSeen is true and buffer is the empty string, host-missing
          //     validation error, return failure."
          if (at + 1 == authority.size()) return UrlError::HostMissing;
          p_ += at + 1;
        }
        // "2. Decrease pointer by buffer's code point length + 1, set buffer to the empty string,
        //     and set state to host state."
        state = State::Host;
        continue;
      }

      case State::Host:
      case State::Hostname: {
        // "1. If state override is given and url's scheme is "file", then decrease pointer by 1
        //     and set state to file host state."
        if (override_ && is_file_scheme(url_.scheme)) {
          state = State::FileHost;
          continue;
        }
        std::string_view host_text;
        {
          // "4. Otherwise: if c is U+005B ([), then set insideBrackets to true; if c is U+005D
          //     (]), then set insideBrackets to false; append c to buffer."
          // Taken as one run up to the first code point that ends the host; buffer is empty here.
          const std::uint8_t mask = delimiters() | kColon | kBracket;
          std::size_t end = p_;
          for (;; ++end) {
            end = find_class(input_, end, mask);
            if (end == input_.size()) break;
            const char ch = input_[end];
            if (ch == '[') {
              inside_brackets_ = true;
            } else if (ch == ']') {
              inside_brackets_ = false;
            } else if (ch != ':' || !inside_brackets_) {
              break;
            }
          }
          host_text = input_.substr(p_, end - p_);
          p_ = end;
        }
        if (!at_end() && c() == ':' && !inside_brackets_) {
          // "2. Otherwise, if c is U+003A (:) and insideBrackets is false, then:
          //  1. If buffer is the empty string, host-missing validation error, return failure.
          //  2. If state override is given and state override is hostname state, then return
          //     failure.
          //  3. Let host be the result of host parsing buffer with url is not special.
          //  4. If host is failure, then return failure.
          //  5. Set url's host to host, buffer to the empty string, and state to port state."
          if (host_text.empty()) return UrlError::HostMissing;
          if (override_ == State::Hostname) return UrlError::InvalidHost;
          if (auto error = set_host(host_text)) return error;
          state = State::Port;
        } else if (at_end() || c() == '/' || c() == '?' || c() == '#' ||
                   (special() && c() == '\\')) {
          // "3. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
          //     U+003F (?), or U+0023 (#); url is special and c is U+005C (\); then decrease
          //     pointer by 1, and then:
          //  1. If url is special and buffer is the empty string, host-missing validation error,
          //     return failure.
          //  2. Otherwise, if state override is given, buffer is the empty string, and either url
          //     includes credentials or url's port is non-null, return failure.
          //  3. Let host be the result of host parsing buffer with url is not special.
          //  4. If host is failure, then return failure.
          //  5. Set url's host to host, buffer to the empty string, and state to path start
          //     state.
          //  6. If state override is given, then return."
          if (special() && host_text.empty()) return UrlError::HostMissing;
          if (override_ && host_text.empty() && (url_.has_credentials() || url_.port))
            return UrlError::HostMissing;
          if (auto error = set_host(host_text)) return error;
          if (override_) return std::nullopt;
          state = State::PathStart;
          continue;
        }
        break;
      }

      case State::Port:
        if (!at_end() && is_digit(c())) {
          // "1. If c is an ASCII digit, append c to buffer."
          buffer_ += c();
        } else if (at_end() || c() == '/' || c() == '?' || c() == '#' ||
                   (special() && c() == '\\') || override_) {
          // "2. Otherwise, if one of the following is true: c is the EOF code point, U+002F (/),
          //     U+003F (?), or U+0023 (#); url is special and c is U+005C (\); state override is
          //     given; then:
          //  1. If buffer is not the empty string: let port be the mathematical integer value
          //     that is represented by buffer in radix-10 using ASCII digits for digits with
          //     values 0 through 9; if port is greater than 2^16 − 1, port-out-of-range
          //     validation error, return failure; set url's port to null, if port is url's
          //     scheme's default port; otherwise to port; set buffer to the empty string; if
          //     state override is given, then return.
          //  2. If state override is given, then return failure.
          //  3. Set state to path start state and decrease pointer by 1."
          if (!buffer_.empty()) {
            std::uint32_t port = 0;
            for (char d : buffer_) {
              port = port * 10 + static_cast<std::uint32_t>(d - '0');
              if (port > 65535) return UrlError::InvalidPort;
            }
            if (port != 0 && default_port_or_zero(url_.scheme) == port)
              url_.port.reset();
            else
              url_.port = static_cast<std::uint16_t>(port);
            buffer_.clear();
            if (override_) return std::nullopt;
          }
          if (override_) return UrlError::InvalidPort;
          state = State::PathStart;
          continue;
        } else {
          // "3. Otherwise, port-invalid validation error, return failure."
          return UrlError::InvalidPort;
        }
        break;

      case State::File:
        // "1. Set url's scheme to "file". 2. Set url's host to the empty string."
        set_scheme("file");
        url_.host.emplace();
        url_.host_kind = HostKind::Empty;
        if (!at_end() && (c() == '/' || c() == '\\')) {
          // "3. If c is U+002F (/) or U+005C (\), then: ... set state to file slash state."
          state = State::FileSlash;
        } else if (base_ && is_file_scheme(base_->scheme)) {
          // "4. Otherwise, if base is non-null and base's scheme is "file": set url's host to
          //     base's host, url's path to a clone of base's path, and url's query to base's
          //     query."
          url_.host = base_->host;
          url_.host_kind = base_->host_kind;
          url_.path = base_->path;
          url_.query = base_->query;
          if (at_end()) break;
          if (const auto next = start_query_or_fragment()) {
            state = *next;
          } else {
            // "3. Otherwise, if c is not the EOF code point: set url's query to null; if the code
            //     point substring from pointer to the end of input does not start with a Windows
            //     drive letter, then shorten url's path; otherwise: file-invalid-Windows-drive-
            //     letter validation error, set url's path to « »; set state to path state and
            //     decrease pointer by 1."
            url_.query.reset();
            if (!starts_with_windows_drive_letter(input_.substr(p_)))
              shorten_path(url_);
            else
              url_.path.clear();
            state = State::Path;
            continue;
          }
        } else {
          // "5. Otherwise, set state to path state, and decrease pointer by 1."
          state = State::Path;
          continue;
        }
        break;

      case State::FileSlash:
        if (!at_end() && (c() == '/' || c() == '\\')) {
          // "1. If c is U+002F (/) or U+005C (\), then: ... set state to file host state."
          state = State::FileHost;
        } else {
          // "2. Otherwise: 1. If base is non-null and base's scheme is "file", then: set url's
          //     host to base's host; if the code point substring from pointer to the end of
          //     input does not start with a Windows drive letter and base's path[0] is a
          //     normalized Windows drive letter, then append base's path[0] to url's path.
          //  2. Set state to path state, and decrease pointer by 1."
          if (base_ && is_file_scheme(base_->scheme)) {
            url_.host = base_->host;
            url_.host_kind = base_->host_kind;
            const std::string_view base_first = first_segment(base_->path);
            if (!starts_with_windows_drive_letter(input_.substr(p_)) &&
                is_normalized_windows_drive_letter(base_first))
              append_segment(base_first);
          }
          state = State::Path;
          continue;
        }
        break;

      case State::FileHost:
        if (at_end() || c() == '/' || c() == '\\' || c() == '?' || c() == '#') {
          // "1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or U+0023 (#),
          //     then decrease pointer by 1 and then:"
          if (!override_ && is_windows_drive_letter(buffer_)) {
            // "1. If state override is not given and buffer is a Windows drive letter,
            //     file-invalid-Windows-drive-letter-host validation error, set state to path
            //     state. This is a (platform-independent) Windows drive letter quirk. buffer is
            //     not reset here and instead used in the path state."
            state = State::Path;
          } else if (buffer_.empty()) {
            // "2. Otherwise, if buffer is the empty string, then: set url's host to the empty
            //     string; if state override is given, then return; set state to path start
            //     state."
            url_.host.emplace();
            url_.host_kind = HostKind::Empty;
            if (override_) return std::nullopt;
            state = State::PathStart;
          } else {
            // "3. Otherwise, run these steps: let host be the result of host parsing buffer with
            //     url is not special; if host is failure, then return failure; if host is
            //     "localhost", then set host to the empty string; set url's host to host; if
            //     state override is given, then return; set buffer to the empty string and state
            //     to path start state."
            if (auto error = set_host(buffer_)) return error;
            if (*url_.host == "localhost") {
              url_.host->clear();
              url_.host_kind = HostKind::Empty;
            }
            if (override_) return std::nullopt;
            buffer_.clear();
            state = State::PathStart;
          }
          continue;
        }
        // "2. Otherwise, append c to buffer."
        buffer_ += c();
        break;

      case State::PathStart:
        if (special()) {
          // "1. If url is special, then: if c is U+005C (\), invalid-reverse-solidus validation
          //     error; set state to path state; if c is neither U+002F (/) nor U+005C (\), then
          //     decrease pointer by 1."
          state = State::Path;
          if (at_end() || (c() != '/' && c() != '\\')) continue;
        } else if (!override_ && !at_end() && c() == '?') {
          // "2. Otherwise, if state override is not given and c is U+003F (?), set url's query
          //     to the empty string and state to query state."
          url_.query.emplace();
          state = State::Query;
        } else if (!override_ && !at_end() && c() == '#') {
          // "3. Otherwise, if state override is not given and c is U+0023 (#), set url's
          //     fragment to the empty string and state to fragment state."
          url_.fragment.emplace();
          state = State::Fragment;
        } else if (!at_end()) {
          // "4. Otherwise, if c is not the EOF code point: set state to path state; if c is not
          //     U+002F (/), then decrease pointer by 1."
          state = State::Path;
          if (c() != '/') continue;
        } else if (override_ && !url_.host) {
          // "5. Otherwise, if state override is given and url's host is null, append the empty
          //     string to url's path."
          append_segment({});
        }
        break;

      case State::Path: {
        // "2. Otherwise, run these steps: ... UTF-8 percent-encode c using the path
        //     percent-encode set and append the result to buffer."
        // The segment's code points up to the next delimiter, encoded in one go straight into
        // the path; a dot segment is taken back out below. `buffer` holds a drive letter only
        // when the file host state hands one over.
        const std::size_t end =
            find_class(input_, p_, override_ ? delimiters() & ~kQueryHash : delimiters());
        const std::size_t segment_start = url_.path.size();
        if (segment_start == 0) url_.path.reserve(input_.size() - p_ + buffer_.size() + 1);
        url_.path += '/';
        url_.path += buffer_;
        buffer_.clear();
        percent_encode_append(url_.path, input_.substr(p_, end - p_), EncodeSet::Path);
        p_ = end;
        const std::string_view segment = std::string_view(url_.path).substr(segment_start + 1);
        // "1. If one of the following is true: c is the EOF code point or U+002F (/); url is
        //     special and c is U+005C (\); state override is not given and c is U+003F (?) or
        //     U+0023 (#); then:"
        const bool slash = !at_end() && (c() == '/' || (special() && c() == '\\'));
        const bool maybe_dot = !segment.empty() && (segment[0] == '.' || segment[0] == '%');
        if (maybe_dot && is_double_dot(segment)) {
          // "2. If buffer is a double-dot URL path segment, then: shorten url's path; if neither
          //     c is U+002F (/), nor url is special and c is U+005C (\), append the empty string
          //     to url's path."
          url_.path.resize(segment_start);
          shorten_path(url_);
          if (!slash) append_segment({});
        } else if (maybe_dot && is_single_dot(segment)) {
          // "3. Otherwise, if buffer is a single-dot URL path segment and if neither c is U+002F
          //     (/), nor url is special and c is U+005C (\), append the empty string to url's
          //     path."
          url_.path.resize(segment_start);
          if (!slash) append_segment({});
        } else if (segment_start == 0 && is_file_scheme(url_.scheme) &&
                   is_windows_drive_letter(segment)) {
          // "4. Otherwise, if buffer is not a single-dot URL path segment, then: if url's scheme
          //     is "file", url's path is empty, and buffer is a Windows drive letter, then
          //     replace the second code point in buffer with U+003A (:); append buffer to url's
          //     path."
          url_.path[segment_start + 2] = ':';
        }
        // "5. Set buffer to the empty string."
        if (at_end()) break;
        if (c() == '?') {
          // "6. If c is U+003F (?), then set url's query to the empty string and state to query
          //     state."
          url_.query.emplace();
          state = State::Query;
        } else if (c() == '#') {
          // "7. If c is U+0023 (#), then set url's fragment to the empty string and state to
          //     fragment state."
          url_.fragment.emplace();
          state = State::Fragment;
        }
        break;
      }

      case State::OpaquePath: {
        // "1. If c is U+003F (?), then set url's query to the empty string and state to query
        //     state.
        //  2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty string and
        //     state to fragment state.
        //  3. Otherwise, if c is U+0020 SPACE: if remaining starts with U+003F (?) or U+0023 (#),
        //     then append "%20" to url's path; otherwise, append U+0020 SPACE to url's path.
        //  4. Otherwise, if c is not the EOF code point: UTF-8 percent-encode c using the C0
        //     control percent-encode set and append the result to url's path."
        std::size_t end = p_;
        while (end < input_.size() && input_[end] != '?' && input_[end] != '#') ++end;
        std::string_view run = input_.substr(p_, end - p_);
        const bool space_before_delimiter = end < input_.size() && run.ends_with(' ');
        if (space_before_delimiter) run.remove_suffix(1);
        percent_encode_append(url_.path, run, EncodeSet::C0Control);
        if (space_before_delimiter) url_.path += "%20";
        p_ = end;
        if (at_end()) break;
        if (c() == '?') {
          url_.query.emplace();
          state = State::Query;
        } else {
          url_.fragment.emplace();
          state = State::Fragment;
        }
        break;
      }

      case State::Query: {
        // "2. If one of the following is true: state override is not given and c is U+0023 (#);
        //     c is the EOF code point; then: let queryPercentEncodeSet be the special-query
        //     percent-encode set if url is special; otherwise the query percent-encode set;
        //     percent-encode after encoding, with encoding, buffer, and queryPercentEncodeSet,
        //     and append the result to url's query; set buffer to the empty string; if c is
        //     U+0023 (#), then set url's fragment to the empty string and state to fragment
        //     state.
        //  3. Otherwise, if c is not the EOF code point: append c to buffer."
        std::size_t end = override_ ? input_.size() : input_.find('#', p_);
        if (end == std::string_view::npos) end = input_.size();
        url_.query->reserve(url_.query->size() + (end - p_));
        percent_encode_append(*url_.query, input_.substr(p_, end - p_),
                              special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
        p_ = end;
        if (!at_end()) {
          url_.fragment.emplace();
          state = State::Fragment;
        }
        break;
      }

      case State::Fragment:
        // "1. If c is not the EOF code point: ... UTF-8 percent-encode c using the fragment
        //     percent-encode set and append the result to url's fragment."
        percent_encode_append(*url_.fragment, input_.substr(p_), EncodeSet::Fragment);
        p_ = input_.size();
        break;
    }
    if (at_end()) break;
    ++p_;
  }
  return std::nullopt;
}

// What the scan before parsing found: ASCII tabs or newlines to remove, bytes above 0x7F.
struct InputScan {
  bool tabs_or_newlines = false;
  bool non_ascii = false;
};

// Eight bytes at a time: a word with no byte below 0x20 and none above 0x7F needs no cleaning.
InputScan scan_input(std::string_view input) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  InputScan scan;
  std::uint8_t seen = 0;
  std::size_t i = 0;
  for (; i + 8 <= input.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, input.data() + i, 8);
    const bool control = ((word - kOnes * 0x20) & ~word & kHigh) != 0;
    if (!control && !(word & kHigh)) continue;
    for (std::size_t k = i; k < i + 8; ++k)
      seen |= kByteClass[static_cast<unsigned char>(input[k])];
  }
  for (; i < input.size(); ++i) seen |= kByteClass[static_cast<unsigned char>(input[i])];
  scan.tabs_or_newlines = seen & kTabOrNewline;
  scan.non_ascii = seen & kNonAscii;
  return scan;
}

// "If input contains any ASCII tab or newline, invalid-URL-unit validation error. Remove all ASCII
// tab or newline from input." A scalar value string holds no invalid UTF-8 either: text that does
// is read as its UTF-8 decoder would, with U+FFFD. Returns `input` itself when nothing changes.
std::string_view clean_input(std::string_view input, std::string& storage) {
  const InputScan scan = scan_input(input);
  if (scan.tabs_or_newlines) {
    storage.reserve(input.size());
    for (char ch : input)
      if (!is_tab_or_newline(ch)) storage += ch;
    input = storage;
  }
  if (scan.non_ascii && !is_valid_utf8(input)) {
    storage = replace_invalid_utf8(input);
    input = storage;
  }
  return input;
}

std::optional<State> override_state(UrlOverride state) noexcept {
  switch (state) {
    case UrlOverride::SchemeStart:
      return State::SchemeStart;
    case UrlOverride::Host:
      return State::Host;
    case UrlOverride::Hostname:
      return State::Hostname;
    case UrlOverride::Port:
      return State::Port;
    case UrlOverride::PathStart:
      return State::PathStart;
    case UrlOverride::OpaquePath:
      return State::OpaquePath;
    case UrlOverride::Query:
      return State::Query;
    case UrlOverride::Fragment:
      return State::Fragment;
  }
  return std::nullopt;
}

}  // namespace

std::expected<Url, UrlError> parse_url(std::string_view input, const Url* base) {
  // "1. If url is not given: set url to a new URL; if input contains any leading or trailing C0
  //     control or space, invalid-URL-unit validation error; remove any leading and trailing C0
  //     control or space from input."
  while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
    input.remove_prefix(1);
  while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);
  std::string cleaned;
  input = clean_input(input, cleaned);
  // Built in place in the result, which is returned without a move.
  std::expected<Url, UrlError> result;
  // "4. Let state be state override if given, or scheme start state otherwise."
  Parser parser(input, *result, base, std::nullopt);
  if (auto error = parser.run(State::SchemeStart)) result = std::unexpected(*error);
  return result;
}

bool parse_url_with_override(std::string_view input, Url& url, UrlOverride state) {
  std::string cleaned;
  input = clean_input(input, cleaned);
  const std::optional<State> start = override_state(state);
  if (!start) return false;
  // The query state appends to the existing query; setters clear it first.
  if (*start == State::Query && !url.query) url.query.emplace();
  if (*start == State::Fragment && !url.fragment) url.fragment.emplace();
  Parser parser(input, url, nullptr, start);
  return !parser.run(*start).has_value();
}

}  // namespace qv::web
