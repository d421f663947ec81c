#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qv::web {

// Why the basic URL parser returned failure (the standard's validation errors that end parsing).
enum class UrlError : std::uint8_t {
  MissingScheme,  // relative input with no base, or a base that cannot take it
  HostMissing,    // a special URL with an empty host
  InvalidHost,    // forbidden host code point, or an opaque host that is not valid
  InvalidDomain,  // domain to ASCII failed, or the result holds a forbidden domain code point
  InvalidIpv4,    // the host ends in a number but is no valid IPv4 address
  InvalidIpv6,    // malformed "[...]" literal
  InvalidPort,    // non-digit in the port or a port above 65535
};

[[nodiscard]] std::string_view to_string(UrlError error) noexcept;

enum class HostKind : std::uint8_t { Domain, Ipv4, Ipv6, Opaque, Empty };

// A URL record. Text members hold the serialized, already percent-encoded forms.
struct Url {
  // Written out: a record that is value-initialized (as std::expected<Url, ...> does) is then
  // built member by member instead of being zero-filled first.
  Url() noexcept {}

  std::string scheme;  // ASCII lower case, without the ":"
  std::string username;
  std::string password;
  // The serialized host: a domain in ASCII, dotted-decimal IPv4, "[...]" IPv6, an opaque host,
  // or "" for the empty host. nullopt when the URL has no host at all.
  std::optional<std::string> host;
  HostKind host_kind = HostKind::Empty;  // meaningful only while `host` is set
  std::optional<std::uint16_t> port;     // never the scheme's default port
  // The serialized path: "/seg/seg" for a list path (possibly "" for an empty list), or the text
  // itself when `opaque_path` is set.
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"

  [[nodiscard]] bool is_special() const noexcept;
  [[nodiscard]] bool has_credentials() const noexcept {
    return !username.empty() || !password.empty();
  }

  // The URL serializer.
  [[nodiscard]] std::string href(bool exclude_fragment = false) const;
  // The ASCII serialization of the origin; "null" for an opaque origin.
  [[nodiscard]] std::string origin() const;

  // The URL API getters.
  [[nodiscard]] std::string protocol() const { return scheme + ":"; }
  [[nodiscard]] std::string_view host_serialized() const noexcept {
    return host ? std::string_view(*host) : std::string_view();
  }
  [[nodiscard]] std::string_view hostname() const noexcept { return host_serialized(); }
  [[nodiscard]] std::string host_and_port() const;  // the "host" getter
  [[nodiscard]] std::string port_text() const;      // "" or the decimal port
  [[nodiscard]] std::string_view pathname() const noexcept { return path; }
  [[nodiscard]] std::string search() const;  // "" or "?" + query (also "" for an empty query)
  [[nodiscard]] std::string hash() const;    // "" or "#" + fragment (also "" for an empty one)

  friend bool operator==(const Url&, const Url&) = default;
};

// "A special scheme is a scheme listed in the first column of the following table. A default
// port is a special scheme's optional corresponding port": ftp 21, file null, http 80, https 443,
// ws 80, wss 443. Returns 0 for a scheme with no default port, including "file".
[[nodiscard]] constexpr std::uint16_t default_port_or_zero(std::string_view s) noexcept {
  switch (s.size()) {
    case 2:
      return s[0] == 'w' && s[1] == 's' ? 80 : 0;
    case 3:
      if (s[0] == 'f' && s[1] == 't' && s[2] == 'p') return 21;
      return s[0] == 'w' && s[1] == 's' && s[2] == 's' ? 443 : 0;
    case 4:
      return s[0] == 'h' && s[1] == 't' && s[2] == 't' && s[3] == 'p' ? 80 : 0;
    case 5:
      return s[0] == 'h' && s[1] == 't' && s[2] == 't' && s[3] == 'p' && s[4] == 's' ? 443 : 0;
    default:
      return 0;
  }
}
[[nodiscard]] constexpr std::optional<std::uint16_t> default_port(
    std::string_view scheme) noexcept {
  const std::uint16_t port = default_port_or_zero(scheme);
  return port ? std::optional<std::uint16_t>(port) : std::nullopt;
}
[[nodiscard]] constexpr bool is_special_scheme(std::string_view scheme) noexcept {
  return default_port_or_zero(scheme) != 0 || scheme == "file";
}

// The basic URL parser, without a state override.
[[nodiscard]] std::expected<Url, UrlError> parse_url(std::string_view input,
                                                     const Url* base = nullptr);

// States in which the basic URL parser may be started with a state override on an existing URL,
// as the setters and URL Pattern canonicalization use it.
enum class UrlOverride : std::uint8_t {
  SchemeStart,
  Host,
  Hostname,
  Port,
  PathStart,
  OpaquePath,
  Query,
  Fragment,
};

// Runs the basic URL parser on `input` with `url` as the URL and `state` as state override.
// Returns false where the standard returns failure; `url` may then be partly changed. Where the
// standard merely returns early without failure (e.g. a scheme change that is not allowed), the
// result is true and `url` is unchanged. `input` is used as given: the caller strips what its
// setter strips.
[[nodiscard]] bool parse_url_with_override(std::string_view input, Url& url, UrlOverride state);

}  // namespace qv::web
