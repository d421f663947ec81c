// What the updater's defences against a hostile server cost an honest one.
// - Nesting: the depth pre-scan of a 4 MiB manifest against parsing the same text.
// - Download: a 16 MiB installer read from a TLS server on loopback into a buffer that grows with
//   what arrives (as the updater does) against one reserved from the declared length first.
// A table of medians and ratios closes the run.
#include <benchmark/benchmark.h>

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

// range(0): 1 = grow with what arrives (the updater), 0 = reserve the declared length first.
void BM_Download(benchmark::State& state) {
  Server& s = server();
  for (auto _ : state) {
    auto client = qv::plugins::updater_client(s.env, std::chrono::seconds(60));
    auto response = client->get(s.url, {});
    if (!response) {
      state.SkipWithError("the download failed");
      break;
    }
    std::string body;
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
    ->ArgName("grow")
    ->Arg(1)
    ->Arg(0)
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
  const double grow = median("BM_Download/grow:1/real_time");
  const double reserved = median("BM_Download/grow:0/real_time");
  std::cout << "\nmedians (ms) and ratios, one run\n"
            << big_manifest().size() << "-byte manifest: depth scan " << fixed(scan, 2)
            << ", JSON parse " << fixed(parse, 2) << " (scan/parse "
            << fixed(parse > 0 ? scan / parse : 0, 3) << "), whole manifest check "
            << fixed(manifest, 2) << "\n"
            << kInstallerBytes << "-byte download: growing " << fixed(grow, 1) << ", reserved "
            << fixed(reserved, 1) << " (growing/reserved "
            << fixed(reserved > 0 ? grow / reserved : 0, 3) << ")\n";
  return 0;
}
