#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/trusted_roots.hpp"
#include "platform/web/url.hpp"

namespace qv::net {

struct Header {
  std::string name;
  std::string value;
};

enum class RedirectAction {
  Follow,  // request the target next
  Stop,    // the redirect response itself becomes the final response
  Fail,    // the request fails with a send error
};

// Consulted for every redirect response (301, 302, 303, 307, 308 with a usable Location) before it
// is followed. `target` is the Location resolved against the address that answered; `requested`
// lists every address requested so far, oldest first, ending with the one that answered.
using RedirectRule = std::function<RedirectAction(int status, const web::Url& target,
                                                  std::span<const web::Url> requested)>;

// Sends connections for `host`:`port` to `address`:`address_port` instead, keeping the name for
// the Host header, SNI and certificate checks. Tests use it to reach a loopback server.
struct ConnectOverride {
  std::string host;
  std::uint16_t port = 443;
  std::string address;
  std::uint16_t address_port = 443;
};

struct ClientSettings {
  std::chrono::milliseconds connect_timeout{0};  // per connection, TLS handshake included
  std::chrono::milliseconds request_timeout{0};  // whole exchange: every redirect and the body
  RedirectRule redirect_rule;                    // none: redirects are final responses
  // The roots a server certificate must chain to; nothing else is trusted. Required.
  std::shared_ptr<const TrustedRoots> trusted_roots;
  std::vector<ConnectOverride> connect_overrides;
};

// Why a step failed. `detail` is the transport's own description, for diagnostics only.
struct ClientInitError {
  std::string detail;
};
struct SendError {
  std::string detail;
};
struct ReadError {
  std::string detail;
};

class HttpResponse;

// Headers that carry the caller's credentials for the origin it asked, which no other origin may
// see: the Fetch Standard's HTTP-redirect fetch removes Authorization "if request's current URL's
// origin is not same origin with locationURL's origin", and curl drops Authorization and Cookie
// on a move to another host.
[[nodiscard]] bool is_credential_header(std::string_view name);

// An HTTPS/1.1 client for plain GET requests. It sends only the headers it is given (besides
// Host), asks for no content coding and decodes none, keeps no cookies, and takes proxies only
// from the standard proxy environment variables. Redirects are followed one by one under the
// settings' rule, each as a new GET with the same headers, less Authorization, Cookie and
// Proxy-Authorization once a redirect has gone to another origin. A response whose
// Content-Length fields disagree or exceed 64 bits fails to send. Not shareable between threads.
class HttpClient {
 public:
  [[nodiscard]] static std::expected<HttpClient, ClientInitError> create(ClientSettings settings);

  // Sends the request and waits for the head of the final response. The request time-out starts
  // here and keeps running while the returned response's body is read.
  [[nodiscard]] std::expected<HttpResponse, SendError> get(const web::Url& url,
                                                           std::span<const Header> headers);

  struct State;

 private:
  explicit HttpClient(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// The final response of a request; its body is read chunk by chunk as it arrives, so the caller
// decides how much it is willing to hold. Dropping it closes the connection.
class HttpResponse {
 public:
  HttpResponse(HttpResponse&&) noexcept;
  // Not assignable: the transfer must leave its client's handle before the client may go.
  HttpResponse& operator=(HttpResponse&&) = delete;
  ~HttpResponse();

  [[nodiscard]] int status() const { return status_; }
  // The address that gave this response, after all followed redirects.
  [[nodiscard]] const web::Url& url() const { return url_; }
  // The exact body length the response declared, if it declared one.
  [[nodiscard]] std::optional<std::uint64_t> content_length() const { return content_length_; }

  // Waits for the next piece of the body: a non-empty chunk (valid until the next call), or
  // nullopt once the body is complete. A connection that ends early or the request time-out
  // running out is an error. A chunk is one write of the transport, at most 16 KiB: between
  // calls the response holds no more body than that, besides the transport's own buffers, and
  // takes nothing off the connection, so a caller that stops reading stops the download. Handing
  // over more at a time buys nothing measurable: drained this way a body comes in as fast as
  // OpenSSL alone reads it (bench/update_body_bench).
  [[nodiscard]] std::expected<std::optional<std::string_view>, ReadError> next_chunk();

  struct Transfer;

 private:
  friend class HttpClient;
  HttpResponse(std::shared_ptr<HttpClient::State> client, std::unique_ptr<Transfer> transfer,
               web::Url url);

  std::shared_ptr<HttpClient::State> client_;
  std::unique_ptr<Transfer> transfer_;
  web::Url url_;
  int status_ = 0;
  std::optional<std::uint64_t> content_length_;
  std::string chunk_;
};

}  // namespace qv::net
