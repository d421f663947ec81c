// The HTTP client's body reading against a real TLS server on loopback: what it holds while a
// caller reads, where it stops when the caller stops, and how a lying server ends.
#include "platform/net/http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/replaced_operator_new.hpp"
#include "support/test_pki.hpp"
#include "support/tls_server.hpp"

namespace qv::net {
namespace {

using namespace std::chrono_literals;
using support::HttpRequest;
using support::TlsConnection;

const support::TestPki& pki() {
  static const support::TestPki instance = support::make_test_pki({"127.0.0.1"});
  return instance;
}

HttpClient client(std::chrono::milliseconds request_timeout = 20s) {
  ClientSettings settings;
  settings.connect_timeout = 5s;
  settings.request_timeout = request_timeout;
  settings.trusted_roots = TrustedRoots::from_pem(pki().ca_cert_pem).value();
  auto made = HttpClient::create(std::move(settings));
  EXPECT_TRUE(made.has_value());
  return std::move(*made);
}

web::Url url(const support::TlsServer& server, std::string_view path = "/") {
  return web::parse_url("https://127.0.0.1:" + std::to_string(server.port()) + std::string(path))
      .value();
}

// Reads the whole body; the error's detail when reading fails.
std::expected<std::string, std::string> read_all(HttpResponse& response) {
  std::string body;
  for (;;) {
    auto chunk = response.next_chunk();
    if (!chunk) return std::unexpected(chunk.error().detail);
    if (!*chunk) return body;
    body.append(**chunk);
  }
}

// A caller that stops early after a few chunks of a body far larger than anything the client may
// hold: the client holds one piece at a time and stops taking bytes off the connection, so the
// server gets no further than what the socket buffers take.
TEST(HttpClientBody, HoldsOnePieceAtATimeAndStopsReadingWhenTheCallerDoes) {
  constexpr std::size_t kBody = 256u << 20;
  constexpr std::size_t kPiece = 256u << 10;
  std::atomic<std::size_t> sent{0};
  support::TlsServer server(pki(), [&](const HttpRequest&, TlsConnection& conn) {
    if (!conn.send(support::response_head(200, {"Content-Length: " + std::to_string(kBody)})))
      return;
    const std::string piece(kPiece, 'x');
    for (std::size_t at = 0; at < kBody; at += kPiece) {
      if (!conn.send(piece)) return;
      sent += kPiece;
    }
  });
  HttpClient c = client();
  auto response = c.get(url(server), {});
  ASSERT_TRUE(response.has_value()) << response.error().detail;
  ASSERT_EQ(response->content_length(), kBody);

  largest_allocation = 0;
  std::size_t read = 0;
  while (read < (4u << 20)) {
    auto chunk = response->next_chunk();
    ASSERT_TRUE(chunk.has_value() && chunk->has_value());
    read += (*chunk)->size();
  }
  EXPECT_LE(largest_allocation.load(), std::size_t{64} << 10);

  // The caller now takes a pause with the response open. Loopback socket buffers hold a few
  // MiB at most; a client that went on reading would be far past them.
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(sent.load(), read + (16u << 20));
  EXPECT_LE(largest_allocation.load(), std::size_t{64} << 10);
}

// The body ends where the head says: bytes beyond Content-Length are not part of it, and a
// connection that ends before it, or a server that stalls, is an error.
TEST(HttpClientBody, EndsWhereTheLengthSaysAndFailsShortOrStalledBodies) {
  const std::string body(100'000, 'b');
  support::TlsServer server(pki(), [&](const HttpRequest& req, TlsConnection& conn) {
    const std::string head = support::response_head(200, {"Content-Length: 100000"});
    if (req.target == "/excess") conn.send(head + body + std::string(50'000, 'e'));
    if (req.target == "/short") conn.send(head + body.substr(0, 60'000));
    if (req.target == "/stall" && conn.send(head + body.substr(0, 60'000))) conn.pause(30s);
  });
  struct Case {
    const char* path;
    bool complete;
  };
  for (const Case& c : {Case{"/excess", true}, Case{"/short", false}, Case{"/stall", false}}) {
    HttpClient hc = client(2s);
    auto response = hc.get(url(server, c.path), {});
    ASSERT_TRUE(response.has_value()) << c.path << ": " << response.error().detail;
    auto read = read_all(*response);
    if (c.complete) {
      ASSERT_TRUE(read.has_value()) << c.path << ": " << read.error();
      EXPECT_EQ(*read, body) << c.path;
    } else {
      EXPECT_FALSE(read.has_value()) << c.path;
    }
  }
}

}  // namespace
}  // namespace qv::net
