#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "test_pki.hpp"

typedef struct ssl_ctx_st SSL_CTX;
typedef struct ssl_st SSL;

namespace support {

// One request head as the server read it. Header names keep the case the client sent, in order.
struct HttpRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;

  // The values of every header named `name` (ASCII case-insensitive), in order.
  [[nodiscard]] std::vector<std::string> header_values(std::string_view name) const;
};

// The server side of one accepted TLS connection, handed to the handler. Every call returns
// false once the peer has gone or the server is stopping, so a handler can simply give up.
class TlsConnection {
 public:
  bool send(std::string_view bytes);
  // Waits without sending; cut short when the server stops.
  bool pause(std::chrono::milliseconds duration);

 private:
  friend class TlsServer;
  TlsConnection(SSL* ssl, class TlsServer& server) : ssl_(ssl), server_(server) {}
  SSL* ssl_;
  class TlsServer& server_;
};

using Handler = std::function<void(const HttpRequest&, TlsConnection&)>;

// An HTTPS server on 127.0.0.1 with an ephemeral port, in this process. Each connection gets its
// own thread, reads one request head, and the handler writes whatever bytes it likes (the helpers
// below build the usual ones); the connection closes when the handler returns. Handlers may
// misbehave on purpose: stall, close early, lie about lengths.
class TlsServer {
 public:
  TlsServer(const TestPki& pki, Handler handler);
  ~TlsServer();
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }
  // Every request head read so far, in arrival order.
  [[nodiscard]] std::vector<HttpRequest> requests() const;

 private:
  friend class TlsConnection;
  struct Conn {
    std::thread thread;
    int fd = -1;
    std::atomic<bool> done{false};
  };
  void accept_loop();
  void serve(Conn& conn);
  void reap_finished();

  Handler handler_;
  SSL_CTX* ctx_ = nullptr;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  std::list<Conn> conns_;
  std::vector<HttpRequest> requests_;
  std::thread acceptor_;
};

// "HTTP/1.1 <status> <reason>\r\n", the given header lines, "Connection: close" and the blank
// line that ends the head.
[[nodiscard]] std::string response_head(int status, const std::vector<std::string>& header_lines);
// A whole response with Content-Length and the body.
[[nodiscard]] std::string response(int status, std::string_view body,
                                   std::vector<std::string> header_lines = {});
// One chunk of a chunked body; an empty `data` gives the last chunk.
[[nodiscard]] std::string chunk(std::string_view data);

}  // namespace support
