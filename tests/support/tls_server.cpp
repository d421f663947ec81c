/*
 * Runs a loopback HTTPS server for tests. The constructor loads certificate and key, binds a
 * kernel-chosen port and starts the accept thread, which gives each connection a thread that
 * completes the handshake, reads one request head, records it and passes a TlsConnection to the
 * handler. mutex_ guards conns_, requests_ and the setting of stopping_, and the destructor's
 * order lets every thread end without racing the list.
 */
#include "tls_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace support {

namespace {

// A head that reaches this size without its blank line is dropped unanswered; the check runs
// before each 4096-byte read, so the buffer may pass it by one read.
constexpr std::size_t kMaxHead = 64 * 1024;

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII A to Z are folded, by adding 32; every other byte must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Takes the head up to the last header line's CRLF. "GET /a HTTP/1.1\r\nHost: x\r\n" yields method
// "GET", target "/a" and one header ("Host", "x"); lines without a colon are skipped.
HttpRequest parse_head(std::string_view head) {
  HttpRequest req;
  std::size_t pos = 0;
  bool first = true;
  while (pos < head.size()) {
    std::size_t end = head.find("\r\n", pos);
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = head.substr(pos, end - pos);
    pos = end + 2;
    if (line.empty()) break;
    if (first) {
      first = false;
      std::size_t sp1 = line.find(' ');
      std::size_t sp2 = line.find(' ', sp1 + 1);
      req.method = std::string(line.substr(0, sp1));
      req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    req.headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(trim(line.substr(colon + 1))));
  }
  return req;
}

const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

std::vector<std::string> HttpRequest::header_values(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) out.push_back(v);
  return out;
}

// SSL_write_ex may take only part of the bytes, so the loop writes the rest; the stop flag is
// checked before each write.
bool TlsConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    if (server_.stopping_.load()) return false;
    std::size_t written = 0;
    if (SSL_write_ex(ssl_, bytes.data(), bytes.size(), &written) != 1) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

bool TlsConnection::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(server_.mutex_);
  // With the predicate, wait_for returns true once stopping_ is set, so the result is true only
  // when the whole duration passed.
  return !server_.stop_cv_.wait_for(lock, duration, [&] { return server_.stopping_.load(); });
}

TlsServer::TlsServer(const TestPki& pki, Handler handler) : handler_(std::move(handler)) {
  // A client that hangs up mid-body must not take the test process down with it.
  std::signal(SIGPIPE, SIG_IGN);

  ctx_ = SSL_CTX_new(TLS_server_method());
  if (!ctx_) throw std::runtime_error("tls server: context");
  auto load = [&](const std::string& pem, bool is_key) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    bool ok;
    if (is_key) {
      EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
      ok = key && SSL_CTX_use_PrivateKey(ctx_, key) == 1;
      EVP_PKEY_free(key);
    } else {
      X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
      ok = cert && SSL_CTX_use_certificate(ctx_, cert) == 1;
      X509_free(cert);
    }
    BIO_free(bio);
    if (!ok) throw std::runtime_error("tls server: certificate or key");
  };
  load(pki.server_cert_pem, false);
  load(pki.server_key_pem, true);

  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  // The zeroed port asks the kernel for a free one, which getsockname then reads back into port_.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 512) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(listen_fd_);
    SSL_CTX_free(ctx_);
    throw std::runtime_error("tls server: listen");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

// stopping_ is set under mutex_, which accept_loop also holds when it checks it, so no connection
// is added after this sweep; a done connection has already closed its fd.
TlsServer::~TlsServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // Wakes every blocked read and write, so the connection threads end promptly.
    for (auto& c : conns_)
      if (!c.done.load()) ::shutdown(c.fd, SHUT_RDWR);
  }
  stop_cv_.notify_all();
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Shutting the listening socket makes accept4 fail, so the acceptor sees stopping_ and returns;
  // it is joined first because it is the other writer of conns_.
  acceptor_.join();
  for (auto& c : conns_) c.thread.join();
  ::close(listen_fd_);
  SSL_CTX_free(ctx_);
}

std::vector<HttpRequest> TlsServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Runs with mutex_ held. done is set as serve's last step, so join returns at once; std::list
// keeps each other Conn, which its thread holds by reference, in place.
void TlsServer::reap_finished() {
  for (auto it = conns_.begin(); it != conns_.end();) {
    if (it->done.load()) {
      it->thread.join();
      it = conns_.erase(it);
    } else {
      ++it;
    }
  }
}

void TlsServer::accept_loop() {
  while (!stopping_.load()) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_.load()) return;
      continue;
    }
    // TCP_NODELAY sends each small handler write at once, so split or stalled responses reach the
    // client as written.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::lock_guard lock(mutex_);
    if (stopping_.load()) {
      ::close(fd);
      return;
    }
    reap_finished();
    Conn& conn = conns_.emplace_back();
    conn.fd = fd;
    conn.thread = std::thread([this, &conn] { serve(conn); });
  }
}

void TlsServer::serve(Conn& conn) {
  SSL* ssl = SSL_new(ctx_);
  SSL_set_fd(ssl, conn.fd);
  if (SSL_accept(ssl) == 1) {
    std::string head;
    char buf[4096];
    std::size_t end = std::string::npos;
    while (end == std::string::npos && head.size() < kMaxHead) {
      std::size_t got = 0;
      if (SSL_read_ex(ssl, buf, sizeof buf, &got) != 1) break;
      head.append(buf, got);
      end = head.find("\r\n\r\n");
    }
    if (end != std::string::npos) {
      // end + 2 keeps the last header line's CRLF; any bytes after the blank line, such as a body,
      // are ignored.
      HttpRequest req = parse_head(std::string_view(head).substr(0, end + 2));
      {
        std::lock_guard lock(mutex_);
        // Recorded before the handler runs, so a test sees the request even while the handler
        // stalls.
        requests_.push_back(req);
      }
      TlsConnection tls(ssl, *this);
      handler_(req, tls);
      SSL_shutdown(ssl);
    }
  }
  SSL_free(ssl);
  ERR_clear_error();
  // The fd is closed and done set under mutex_, so the destructor never shuts down a descriptor
  // already closed.
  std::lock_guard lock(mutex_);
  ::close(conn.fd);
  conn.done = true;
}

std::string response_head(int status, const std::vector<std::string>& header_lines) {
  std::string out = "HTTP/1.1 " + std::to_string(status) + " " + reason_phrase(status) + "\r\n";
  for (const auto& h : header_lines) out += h + "\r\n";
  out += "Connection: close\r\n\r\n";
  return out;
}

std::string response(int status, std::string_view body, std::vector<std::string> header_lines) {
  // response(404, "not here") gives "HTTP/1.1 404 Not Found\r\nContent-Length: 8\r\nConnection:
  // close\r\n\r\nnot here".
  header_lines.push_back("Content-Length: " + std::to_string(body.size()));
  std::string out = response_head(status, header_lines);
  out += body;
  return out;
}

// The size is hex: 26 bytes give "1a\r\n", the data and "\r\n"; empty data gives "0\r\n\r\n", the
// end of a body with no trailers.
std::string chunk(std::string_view data) {
  char size[32];
  int n = std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  std::string out(size, static_cast<std::size_t>(n));
  out += data;
  out += "\r\n";
  return out;
}

}  // namespace support
