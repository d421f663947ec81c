// What the updater's defences against a hostile server cost an honest one.
// - Nesting: the depth pre-scan of a 4 MiB manifest against parsing the same text.
// - Download: a 16 MiB installer read from a TLS server on loopback into a buffer that grows with
//   what arrives (as the updater does) against one reserved from the declared length first.
// - Body throughput: the same response drained through the HTTP client, chunks counted and
//   dropped, against OpenSSL alone reading it into one reused buffer (what loopback TLS gives).
// A table of medians and ratios closes the run.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <malloc.h>

#include <iostream>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "median_reporter.hpp"
#include "platform/plugins/update_manifest.hpp"
#include "platform/plugins/update_request.hpp"
#include "platform/web/json_nesting.hpp"

// The loopback TLS server of the integration tests, compiled into this program.
#include "../tests/support/test_pki.cpp"
#include "../tests/support/tls_server.cpp"

namespace {

// A manifest at the size cap: long release notes and many platform entries.
const std::string& big_manifest() {
  static const std::string text = [] {
    nlohmann::json manifest = {{"version", "0.2.0"}, {"pub_date", "2026-12-01T08:00:00Z"}};
    std::string notes;
    while (notes.size() < (1u << 20)) notes += "修复了若干问题 \"quoted\" [brackets] {braces}\n";
    manifest["notes"] = notes;
    for (int i = 0; manifest.dump().size() < (4u << 20) - 200; ++i)
      manifest["platforms"]["os" + std::to_string(i) + "-x86_64"] = {
          {"url", "https://u.example/releases/0.2.0/installer-" + std::to_string(i) + ".bin"},
          {"signature", std::string(400, 'A')}};
    return manifest.dump();
  }();
  return text;
}

void BM_ScanNesting(benchmark::State& state) {
  const std::string& text = big_manifest();
  for (auto _ : state)
    benchmark::DoNotOptimize(qv::web::json_nests_deeper_than(text, qv::web::kMaxJsonNesting));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ScanNesting)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParseJson(benchmark::State& state) {
  const std::string& text = big_manifest();
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseJson)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ParseManifest(benchmark::State& state) {
  const std::string& text = big_manifest();
  for (auto _ : state) {
    auto manifest = qv::plugins::parse_update_manifest(text);
    if (!manifest) state.SkipWithError(manifest.error().c_str());
    benchmark::DoNotOptimize(manifest);
  }
}
BENCHMARK(BM_ParseManifest)->UseRealTime()->Unit(benchmark::kMillisecond);

constexpr std::size_t kInstallerBytes = 16u << 20;

struct Server {
  support::TestPki pki = support::make_test_pki({"127.0.0.1"});
  std::string answer = support::response(200, std::string(kInstallerBytes, '\x7f'));
  support::TlsServer server{pki, [this](const support::HttpRequest&, support::TlsConnection& conn) {
                              conn.send(answer);
                            }};
  qv::plugins::UpdaterEnvironment env = [this] {
    qv::plugins::UpdaterEnvironment e;
    e.current_version = "0.1.6";
    e.trusted_roots = qv::net::TrustedRoots::from_pem(pki.ca_cert_pem).value();
    return e;
  }();
  qv::web::Url url =
      qv::web::parse_url("https://127.0.0.1:" + std::to_string(server.port()) + "/x.deb").value();
};

Server& server() {
  static Server instance;
  return instance;
}

// The way a download was read before: the whole declared length reserved before the first byte.
std::string read_reserved(qv::net::HttpResponse& response) {
  std::string body;
  if (auto declared = response.content_length()) body.reserve(static_cast<std::size_t>(*declared));
  while (auto chunk = response.next_chunk()) {
    if (!*chunk) return body;
    body.append(**chunk);
  }
  return {};
}

// What loopback TLS gives at most: the same response read with OpenSSL alone into one reused
// buffer, the bytes counted and dropped. The ceiling for the client's own cost.
std::size_t read_raw(const Server& s) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set1_cert_store(ctx, s.env.trusted_roots->store());
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(s.server.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::size_t total = 0;
  SSL* ssl = SSL_new(ctx);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 &&
      SSL_set_fd(ssl, fd) == 1 && SSL_connect(ssl) == 1) {
    const std::string request = "GET /x.deb HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::size_t written = 0;
    SSL_write_ex(ssl, request.data(), request.size(), &written);
    static char buffer[1 << 16];
    std::size_t got = 0;
    while (SSL_read_ex(ssl, buffer, sizeof buffer, &got) == 1) total += got;
  }
  SSL_free(ssl);
  close(fd);
  SSL_CTX_free(ctx);
  return total;
}

void BM_RawTls(benchmark::State& state) {
  Server& s = server();
  for (auto _ : state)
    if (read_raw(s) < kInstallerBytes) state.SkipWithError("the raw read is incomplete");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
}
BENCHMARK(BM_RawTls)->UseRealTime()->Unit(benchmark::kMillisecond);

// The client alone: every chunk counted and dropped.
std::size_t drain(qv::net::HttpResponse& response) {
  std::size_t total = 0;
  for (;;) {
    auto chunk = response.next_chunk();
    if (!chunk || !*chunk) return total;
    total += (*chunk)->size();
  }
}

// range(0): 1 = grow with what arrives (the updater), 0 = reserve the declared length first,
// 2 = hold nothing (the client's own cost).
void BM_Download(benchmark::State& state) {
  Server& s = server();
  for (auto _ : state) {
    // A download is a one-off: its buffer lands on pages the process has not touched yet, not
    // on the pages the last iteration freed and the allocator kept.
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
    auto client = qv::plugins::updater_client(s.env, std::chrono::seconds(60));
    auto response = client->get(s.url, {});
    if (!response) {
      state.SkipWithError("the download failed");
      break;
    }
    std::string body;
    if (state.range(0) == 2) {
      if (drain(*response) != kInstallerBytes) state.SkipWithError("the body is incomplete");
      continue;
    }
    if (state.range(0) == 1) {
      auto read = qv::plugins::read_limited_body(*response, qv::plugins::kMaxInstallerBytes);
      if (read) body = std::move(*read);
    } else {
      body = read_reserved(*response);
    }
    if (body.size() != kInstallerBytes) state.SkipWithError("the body is incomplete");
    benchmark::DoNotOptimize(body);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kInstallerBytes));
}
BENCHMARK(BM_Download)
    ->ArgName("mode")
    ->Arg(1)
    ->Arg(0)
    ->Arg(2)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  using qv::bench::fixed;
  const auto medians = qv::bench::run_for_medians(argc, argv, 9);
  if (!medians) return 1;
  auto median = [&](const std::string& name) {
    const auto it = medians->find(name);
    return it == medians->end() ? 0.0 : it->second;
  };
  const double scan = median("BM_ScanNesting/real_time");
  const double parse = median("BM_ParseJson/real_time");
  const double manifest = median("BM_ParseManifest/real_time");
  const double grow = median("BM_Download/mode:1/real_time");
  const double reserved = median("BM_Download/mode:0/real_time");
  const double raw = median("BM_RawTls/real_time");
  const double drain = median("BM_Download/mode:2/real_time");
  auto mb_per_s = [](double ms) { return ms > 0 ? fixed(kInstallerBytes / 1e3 / ms, 0) : "-"; };
  auto ratio = [](double a, double b) { return fixed(b > 0 ? a / b : 0, 3); };
  std::cout << "\nmedians (ms) and ratios, one run\n";
  if (scan > 0 || parse > 0 || manifest > 0)
    std::cout << big_manifest().size() << "-byte manifest: depth scan " << fixed(scan, 2)
              << ", JSON parse " << fixed(parse, 2) << " (scan/parse " << ratio(scan, parse)
              << "), whole manifest check " << fixed(manifest, 2) << "\n";
  std::cout << kInstallerBytes << "-byte download: growing " << fixed(grow, 1) << " ("
            << mb_per_s(grow) << " MB/s), reserved " << fixed(reserved, 1) << " ("
            << mb_per_s(reserved) << " MB/s), growing/reserved " << ratio(grow, reserved) << "\n"
            << kInstallerBytes << "-byte body: client drained " << fixed(drain, 1) << " ("
            << mb_per_s(drain) << " MB/s), OpenSSL alone " << fixed(raw, 1) << " (" << mb_per_s(raw)
            << " MB/s), client/OpenSSL " << ratio(drain, raw) << "\n";
  return 0;
}
