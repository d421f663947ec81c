#pragma once
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/http_client.hpp"
#include "platform/net/trusted_roots.hpp"

namespace qv::plugins {

inline constexpr std::size_t kMaxManifestBytes = 4u << 20;
// Installers are held in memory until their signature is checked.
inline constexpr std::size_t kMaxInstallerBytes = 512u << 20;

// What the self-update facility knows of the running copy and how it reaches the network. The
// defaults are the program's; tests change the time-outs, roots and where names connect to.
struct UpdaterEnvironment {
  std::string current_version;
  std::string os = "linux";
  std::string arch = "x86_64";
  // The installer kind of the running copy: Debian packages are this platform's installers.
  std::string bundle_type = "deb";
  std::chrono::milliseconds connect_timeout = std::chrono::seconds(10);
  std::chrono::milliseconds check_timeout = std::chrono::seconds(30);  // unless the page sets one
  std::chrono::milliseconds download_timeout = std::chrono::minutes(15);
  // Null stands for the compiled-in roots, parsed on the first request rather than at start-up.
  std::shared_ptr<const net::TrustedRoots> trusted_roots;
  std::vector<net::ConnectOverride> connect_overrides;
};

[[nodiscard]] std::string updater_user_agent(const UpdaterEnvironment& env);

// A client for one request of the facility: HTTPS with the environment's roots, redirects
// followed up to a fixed number of hops.
[[nodiscard]] std::expected<net::HttpClient, std::string> updater_client(
    const UpdaterEnvironment& env, std::chrono::milliseconds request_timeout);

// `page_headers` followed by the defaults the page did not set itself.
[[nodiscard]] std::vector<net::Header> with_default_headers(std::vector<net::Header> page_headers,
                                                            std::string_view accept,
                                                            const UpdaterEnvironment& env);

// The page's headers for a request to `url`, less its credentials (Authorization, Cookie,
// Proxy-Authorization) when `url` is not on `credentials_origin`, the origin they were given for.
[[nodiscard]] std::vector<net::Header> page_headers_for(const std::vector<net::Header>& headers,
                                                        const web::Url& url,
                                                        std::string_view credentials_origin);

inline constexpr std::string_view kHostHeaderText =
    "the `Host` header cannot be set: it always names the host of the requested address";

// True for a header the transport can send as given: the name an HTTP token, the value free of
// control characters other than tab.
[[nodiscard]] bool is_sendable_header(std::string_view name, std::string_view value);

enum class BodyFailure { TooLarge, Broken };
struct BodyError {
  BodyFailure kind;
  std::string detail;
};

// The whole body, refusing it as soon as it is known to exceed `limit` bytes.
[[nodiscard]] std::expected<std::string, BodyError> read_limited_body(net::HttpResponse& response,
                                                                      std::size_t limit);

}  // namespace qv::plugins
