#include "platform/net/http_client.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <iterator>

#include "platform/web/ascii.hpp"

namespace qv::net {

namespace {

using web::ascii_iequals;
using Clock = std::chrono::steady_clock;

bool curl_ready() {
  static const bool ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ok;
}

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trim_ows(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// "Content-Length = 1*DIGIT" (RFC 9110, 8.6), as a 64-bit count; leading zeros are allowed.
std::optional<std::uint64_t> parse_length(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// RFC 9112, 6.3: "Any response to a HEAD request and any response with a 1xx (Informational),
// 204 (No Content), or 304 (Not Modified) status code is always terminated by the first empty
// line after the header fields", whatever its Content-Length says.
bool has_no_body(long status) {
  return status < 200 || status == 204 || status == 304;
}

bool same_origin(const web::Url& a, const web::Url& b) {
  const std::string origin = a.origin();
  return origin != "null" && origin == b.origin();
}

long remaining_ms(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max<long>(1, static_cast<long>(left.count()));
}

}  // namespace

bool is_credential_header(std::string_view name) {
  return ascii_iequals(name, "authorization") || ascii_iequals(name, "cookie") ||
         ascii_iequals(name, "proxy-authorization");
}

struct HttpClient::State {
  ClientSettings settings;
  CURLM* multi = nullptr;
  curl_slist* connect_to = nullptr;

  ~State() {
    if (multi) curl_multi_cleanup(multi);
    curl_slist_free_all(connect_to);
  }
};

// One request on the client's multi handle: the head of its response as it arrives, and the
// hand-over of body data one chunk at a time.
struct HttpResponse::Transfer {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* headers = nullptr;
  Clock::time_point deadline;

  long status = 0;
  bool head_done = false;
  std::optional<std::string> location;
  std::optional<std::uint64_t> content_length;
  // Content-Length fields that disagree, or one that is no 64-bit decimal count: the body's end
  // is unknown.
  bool length_malformed = false;
  bool transfer_coded = false;

  // The body callback takes data only when a chunk was asked for and the last one was handed
  // on; otherwise it pauses the transfer, which leaves the data with the transport and stops
  // reading from the socket. So at most one chunk is ever held here.
  bool want_data = false;
  bool paused = false;
  std::string staging;

  bool done = false;
  CURLcode result = CURLE_OK;
  char error[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (easy) {
      if (multi) curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
    }
    curl_slist_free_all(headers);
  }

  [[nodiscard]] std::string describe() const {
    if (error[0] != '\0') return error;
    return curl_easy_strerror(result);
  }

  void on_header_line(std::string_view line) {
    if (head_done) return;  // trailers of a chunked body
    line = trim_ows(line);
    if (line.empty()) {
      // End of a head. Interim 1xx heads are passed over: the final one follows.
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      if (status < 100 || status >= 200) head_done = true;
      return;
    }
    if (line.starts_with("HTTP/")) {
      location.reset();
      content_length.reset();
      length_malformed = false;
      transfer_coded = false;
      return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trim_ows(line.substr(colon + 1));
    if (ascii_iequals(name, "location")) {
      if (!location) location = std::string(value);
    } else if (ascii_iequals(name, "content-length")) {
      add_content_length(value);
    } else if (ascii_iequals(name, "transfer-encoding")) {
      transfer_coded = true;  // a coded body has no declared length, whatever else is sent
    }
  }

  // RFC 9110, 8.6: a recipient may take a list of identical values ("42, 42") or repeated
  // identical fields as that one value; any other disagreement makes the framing invalid (RFC
  // 9112, 6.3). The transport would take the last field and read a length past 63 bits as none.
  void add_content_length(std::string_view value) {
    for (;;) {
      const std::size_t comma = value.find(',');
      const auto length = parse_length(trim_ows(value.substr(0, comma)));
      if (!length || (content_length && *content_length != *length)) length_malformed = true;
      if (length && !content_length) content_length = length;
      if (comma == std::string_view::npos) return;
      value.remove_prefix(comma + 1);
    }
  }

  // The head is unusable: its framing leaves the end of the body unknown.
  [[nodiscard]] bool framing_invalid() const {
    return length_malformed && !transfer_coded && !has_no_body(status);
  }

  std::size_t on_body(const char* data, std::size_t len) {
    if (len == 0) return 0;
    if (!want_data || !staging.empty()) {
      paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    staging.assign(data, len);
    want_data = false;
    return len;
  }

  // Runs the transfer until `ready()` holds or it ends. False when the deadline passed first.
  template <class Ready>
  bool drive(Ready ready) {
    while (!ready() && !done) {
      if (Clock::now() >= deadline) return false;
      int running = 0;
      if (curl_multi_perform(multi, &running) != CURLM_OK) {
        done = true;
        result = CURLE_FAILED_INIT;
        break;
      }
      int queued = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
          done = true;
          result = msg->data.result;
        }
      }
      if (ready() || done) break;
      curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min(remaining_ms(deadline), 1000L)),
                      nullptr);
    }
    return true;
  }
};

namespace {

size_t header_callback(char* data, size_t size, size_t count, void* user) {
  static_cast<HttpResponse::Transfer*>(user)->on_header_line({data, size * count});
  return size * count;
}

size_t body_callback(char* data, size_t size, size_t count, void* user) {
  return static_cast<HttpResponse::Transfer*>(user)->on_body(data, size * count);
}

// Puts the client's parsed roots in place of whatever the transport set up for the connection.
CURLcode install_roots(CURL*, void* ssl_ctx, void* roots) {
  SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx),
                          static_cast<const TrustedRoots*>(roots)->store());
  return CURLE_OK;
}

// What goes on the wire: no fragment, and no user name or password, which the transport would
// otherwise turn into an Authorization header of its own.
std::string request_address(const web::Url& url) {
  std::string out = url.scheme + "://";
  out += url.host_serialized();
  if (url.port) {
    out += ':';
    out += std::to_string(*url.port);
  }
  out += url.pathname();
  if (url.query) {
    out += '?';
    out += *url.query;
  }
  return out;
}

std::expected<std::unique_ptr<HttpResponse::Transfer>, SendError> start_transfer(
    HttpClient::State& client, const web::Url& url, std::span<const Header> headers,
    Clock::time_point deadline) {
  auto t = std::make_unique<HttpResponse::Transfer>();
  t->deadline = deadline;
  t->easy = curl_easy_init();
  if (!t->easy) return std::unexpected(SendError{"transfer could not be created"});
  for (const Header& h : headers) {
    curl_slist* next = curl_slist_append(t->headers, (h.name + ": " + h.value).c_str());
    if (!next) return std::unexpected(SendError{"out of memory"});
    t->headers = next;
  }
  const ClientSettings& s = client.settings;
  const std::string address = request_address(url);
  CURL* e = t->easy;
  bool ok = curl_easy_setopt(e, CURLOPT_URL, address.c_str()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HTTP_VERSION, long{CURL_HTTP_VERSION_1_1}) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(s.connect_timeout.count())) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, remaining_ms(deadline)) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->headers) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, header_callback) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, body_callback) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
            // Only the given roots: no CA file or directory of the system.
            curl_easy_setopt(e, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, install_roots) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, s.trusted_roots.get()) == CURLE_OK;
  if (ok && client.connect_to)
    ok = curl_easy_setopt(e, CURLOPT_CONNECT_TO, client.connect_to) == CURLE_OK;
  if (!ok) return std::unexpected(SendError{"transfer could not be configured"});
  if (curl_multi_add_handle(client.multi, e) != CURLM_OK)
    return std::unexpected(SendError{"transfer could not be started"});
  t->multi = client.multi;
  return t;
}

}  // namespace

std::expected<HttpClient, ClientInitError> HttpClient::create(ClientSettings settings) {
  if (!curl_ready()) return std::unexpected(ClientInitError{"transport initialisation failed"});
  if (!settings.trusted_roots) return std::unexpected(ClientInitError{"no trusted roots"});
  auto state = std::make_shared<State>();
  state->settings = std::move(settings);
  state->multi = curl_multi_init();
  if (!state->multi) return std::unexpected(ClientInitError{"transport handle unavailable"});
  for (const ConnectOverride& o : state->settings.connect_overrides) {
    const std::string entry = o.host + ":" + std::to_string(o.port) + ":" + o.address + ":" +
                              std::to_string(o.address_port);
    curl_slist* next = curl_slist_append(state->connect_to, entry.c_str());
    if (!next) return std::unexpected(ClientInitError{"out of memory"});
    state->connect_to = next;
  }
  return HttpClient(std::move(state));
}

std::expected<HttpResponse, SendError> HttpClient::get(const web::Url& url,
                                                       std::span<const Header> headers) {
  const Clock::time_point deadline = Clock::now() + state_->settings.request_timeout;
  std::vector<web::Url> requested{url};
  // Once a redirect has left an origin, the credentials stay behind for the rest of the chain,
  // a return to the first origin included.
  bool credentials_dropped = false;
  std::vector<Header> without_credentials;
  std::span<const Header> sent = headers;
  for (;;) {
    auto started = start_transfer(*state_, requested.back(), sent, deadline);
    if (!started) return std::unexpected(std::move(started.error()));
    std::unique_ptr<HttpResponse::Transfer> t = std::move(*started);
    if (!t->drive([&] { return t->head_done; })) return std::unexpected(SendError{"timed out"});
    if (!t->head_done) return std::unexpected(SendError{t->describe()});
    if (t->framing_invalid())
      return std::unexpected(SendError{"the response's Content-Length is malformed"});

    const RedirectRule& rule = state_->settings.redirect_rule;
    if (rule && is_redirect_status(t->status) && t->location) {
      // A Location that does not resolve to an address leaves the response final.
      if (auto target = web::parse_url(*t->location, &requested.back())) {
        switch (rule(static_cast<int>(t->status), *target, requested)) {
          case RedirectAction::Follow:
            if (!credentials_dropped && !same_origin(requested.back(), *target)) {
              std::ranges::copy_if(headers, std::back_inserter(without_credentials),
                                   [](const Header& h) { return !is_credential_header(h.name); });
              sent = without_credentials;
              credentials_dropped = true;
            }
            requested.push_back(std::move(*target));
            continue;
          case RedirectAction::Fail:
            return std::unexpected(SendError{"redirect refused"});
          case RedirectAction::Stop:
            break;
        }
      }
    }
    return HttpResponse(state_, std::move(t), std::move(requested.back()));
  }
}

HttpResponse::HttpResponse(std::shared_ptr<HttpClient::State> client,
                           std::unique_ptr<Transfer> transfer, web::Url url)
    : client_(std::move(client)), transfer_(std::move(transfer)), url_(std::move(url)) {
  status_ = static_cast<int>(transfer_->status);
  if (!transfer_->transfer_coded) content_length_ = transfer_->content_length;
}

HttpResponse::HttpResponse(HttpResponse&&) noexcept = default;
HttpResponse::~HttpResponse() = default;

std::expected<std::optional<std::string_view>, ReadError> HttpResponse::next_chunk() {
  Transfer& t = *transfer_;
  t.want_data = true;
  if (t.paused) {
    t.paused = false;
    // May hand over the held data at once, through the body callback.
    if (curl_easy_pause(t.easy, CURLPAUSE_CONT) != CURLE_OK)
      return std::unexpected(ReadError{"transfer could not resume"});
  }
  const bool in_time = t.drive([&] { return !t.staging.empty(); });
  if (!t.staging.empty()) {
    chunk_.swap(t.staging);
    t.staging.clear();
    return std::string_view(chunk_);
  }
  if (!in_time) return std::unexpected(ReadError{"timed out"});
  if (t.result != CURLE_OK) return std::unexpected(ReadError{t.describe()});
  t.want_data = false;
  return std::nullopt;
}

}  // namespace qv::net
