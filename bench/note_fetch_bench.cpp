// Many note fetches in flight at once against a TLS server on loopback: each fetch follows one
// short-link redirect and reads a 100 KiB page, on the async worker pool as the command does.
// Reports the median latency of one fetch and the fetches completed per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <mutex>
#include <vector>

#include "note/note_fetch.hpp"
#include "platform/app/async_runtime.hpp"

// The loopback TLS server of the integration tests, compiled into this program.
#include "../tests/support/test_pki.cpp"
#include "../tests/support/tls_server.cpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Fixture {
  support::TestPki pki = support::make_test_pki(support::note_host_names());
  std::string page;
  std::string page_response;
  std::unique_ptr<support::TlsServer> server;
  std::shared_ptr<const qv::net::TrustedRoots> test_root;
  std::shared_ptr<const qv::net::TrustedRoots> builtin_plus_test_root;

  Fixture() {
    page =
        "<!doctype html><html><head><meta property=\"og:title\" content=\"春日穿搭 - 小红书\">"
        "<meta name=\"description\" content=\"今天的分享 #穿搭 #春天\"></head><body>";
    while (page.size() < 100 * 1024) page += "<p>正文段落，一些文字和 #标签 。</p>\n";
    page += "</body></html>";
    page_response = support::response(200, page, {"Content-Type: text/html; charset=utf-8"});
    server = std::make_unique<support::TlsServer>(pki, [this](const support::HttpRequest& req,
                                                              support::TlsConnection& conn) {
      if (req.target == "/a/Ab1")
        conn.send(support::response(302, "", {"Location: https://www.xiaohongshu.com/explore/1"}));
      else
        conn.send(page_response);
    });
    test_root = qv::net::TrustedRoots::from_pem(pki.ca_cert_pem).value();
    builtin_plus_test_root =
        qv::net::TrustedRoots::from_pem(std::string(qv::net::builtin_trusted_roots_pem()) + "\n" +
                                        pki.ca_cert_pem)
            .value();
  }

  qv::note::NoteFetchSettings settings(bool builtin_roots) const {
    qv::note::NoteFetchSettings s;
    s.trusted_roots = builtin_roots ? builtin_plus_test_root : test_root;
    for (const char* host : {"xhslink.com", "www.xiaohongshu.com"})
      s.connect_overrides.push_back({host, 443, "127.0.0.1", server->port()});
    return s;
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

// range(0): fetches in flight; range(1): 1 = trust the whole built-in root set (as the program
// does), 0 = trust only the test root.
void BM_NoteFetchesInFlight(benchmark::State& state) {
  const auto in_flight = static_cast<std::size_t>(state.range(0));
  const auto settings = fixture().settings(state.range(1) == 1);
  std::vector<double> latencies_ms;
  std::mutex mutex;
  std::size_t failures = 0;
  for (auto _ : state) {
    std::latch finished(static_cast<std::ptrdiff_t>(in_flight));
    for (std::size_t i = 0; i < in_flight; ++i) {
      qv::app::spawn([&] {
        const auto start = Clock::now();
        auto answer = qv::note::extract_note("https://xhslink.com/a/Ab1", settings);
        const std::chrono::duration<double, std::milli> took = Clock::now() - start;
        {
          std::lock_guard lock(mutex);
          latencies_ms.push_back(took.count());
          if (!answer) ++failures;
        }
        finished.count_down();
      });
    }
    finished.wait();
  }
  if (failures != 0) state.SkipWithError("a fetch failed");
  std::ranges::sort(latencies_ms);
  state.counters["median_ms"] = latencies_ms[latencies_ms.size() / 2];
  state.counters["fetches_per_s"] =
      benchmark::Counter(static_cast<double>(latencies_ms.size()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_NoteFetchesInFlight)
    ->ArgNames({"in_flight", "builtin_roots"})
    ->ArgsProduct({{1, 16, 64}, {0, 1}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Why the roots are parsed once per process and not per connection: parsing the built-in set
// costs more than a whole fetch above, both of its TLS handshakes included.
void BM_ParseBuiltinRoots(benchmark::State& state) {
  for (auto _ : state) {
    auto roots = qv::net::TrustedRoots::from_pem(qv::net::builtin_trusted_roots_pem());
    benchmark::DoNotOptimize(roots);
  }
}
BENCHMARK(BM_ParseBuiltinRoots)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
