#include "platform/web/url.hpp"

namespace qv::web {

std::string_view to_string(UrlError error) noexcept {
  switch (error) {
    case UrlError::MissingScheme:
      return "missing scheme in a non-relative URL";
    case UrlError::HostMissing:
      return "host missing";
    case UrlError::InvalidHost:
      return "invalid host";
    case UrlError::InvalidDomain:
      return "invalid domain";
    case UrlError::InvalidIpv4:
      return "invalid IPv4 address";
    case UrlError::InvalidIpv6:
      return "invalid IPv6 address";
    case UrlError::InvalidPort:
      return "invalid port";
  }
  return "invalid URL";
}

bool Url::is_special() const noexcept {
  return is_special_scheme(scheme);
}

// "The URL serializer takes a URL url, with an optional boolean exclude fragment, and then runs
// these steps:"
std::string Url::href(bool exclude_fragment) const {
  std::string out;
  out.reserve(scheme.size() + 3 + username.size() + password.size() + host_serialized().size() + 6 +
              path.size() + (query ? query->size() + 1 : 0) +
              (fragment ? fragment->size() + 1 : 0) + 2);
  // "1. Let output be url's scheme and U+003A (:) concatenated."
  out += scheme;
  out += ':';
  // "2. If url's host is non-null: append "//"; if url includes credentials, append the
  //     username, then ":" and the password if the password is not empty, then "@"; append url's
  //     host, serialized; if url's port is non-null, append ":" followed by url's port,
  //     serialized."
  if (host) {
    out += "//";
    if (has_credentials()) {
      out += username;
      if (!password.empty()) out += ':', out += password;
      out += '@';
    }
    out += *host;
    if (port) out += ':', out += std::to_string(*port);
  }
  // "3. If url's host is null, url does not have an opaque path, url's path's size is greater
  //     than 1, and url's path[0] is the empty string, then append U+002F (/) followed by U+002E
  //     (.) to output."
  if (!host && !opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') out += "/.";
  // "4. Append the result of URL path serializing url to output."
  out += path;
  // "5. If url's query is non-null, append U+003F (?), followed by url's query, to output.
  //  6. If exclude fragment is false and url's fragment is non-null, then append U+0023 (#),
  //     followed by url's fragment, to output."
  if (query) out += '?', out += *query;
  if (!exclude_fragment && fragment) out += '#', out += *fragment;
  return out;
}

// "The origin of a URL url is the origin returned by running these steps, switching on url's
// scheme: "blob": ... "ftp", "http", "https", "ws", "wss": return the tuple origin (url's scheme,
// url's host, url's port, null). "file": unfortunate as it is, this is left as an exercise to the
// reader. When in doubt, return a new opaque origin. Otherwise: return a new opaque origin."
// A blob URL's origin is that of the URL its path parses to, when that is http(s).
std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = parse_url(path);
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  if (!default_port(scheme) || !host) return "null";
  std::string out = scheme + "://" + *host;
  if (port) out += ':', out += std::to_string(*port);
  return out;
}

std::string Url::host_and_port() const {
  if (!host) return {};
  if (!port) return *host;
  return *host + ":" + std::to_string(*port);
}

std::string Url::port_text() const {
  return port ? std::to_string(*port) : std::string();
}

std::string Url::search() const {
  if (!query || query->empty()) return {};
  return "?" + *query;
}

std::string Url::hash() const {
  if (!fragment || fragment->empty()) return {};
  return "#" + *fragment;
}

}  // namespace qv::web
