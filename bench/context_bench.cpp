// Start-up cost of the application context, and the per-request cost of serving the embedded
// page. The context benchmark includes the whole catalogue, grants and authority; the
// configuration benchmark is its share without them.
#include <benchmark/benchmark.h>

#include "context/application_context.hpp"
#include "platform/web/semver.hpp"

namespace {

void BM_BuildApplicationContext(benchmark::State& state) {
  const auto table = qv::context::embedded_asset_table();
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::context::build_application_context(table));
  }
}
BENCHMARK(BM_BuildApplicationContext)->Unit(benchmark::kMicrosecond);

void BM_BuildConfiguration(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::context::build_application_config());
}
BENCHMARK(BM_BuildConfiguration)->Unit(benchmark::kMicrosecond);

void BM_ServeIndexPage(benchmark::State& state) {
  const auto table = qv::context::embedded_asset_table();
  for (auto _ : state) benchmark::DoNotOptimize(table.get("/index.html"));
}
BENCHMARK(BM_ServeIndexPage);

void BM_MissingAsset(benchmark::State& state) {
  const auto table = qv::context::embedded_asset_table();
  for (auto _ : state) benchmark::DoNotOptimize(table.get("/"));
}
BENCHMARK(BM_MissingAsset);

void BM_ParseSemVer(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::web::parse_semver("0.1.6"));
    benchmark::DoNotOptimize(qv::web::parse_semver("1.0.0-alpha.beta.11+build.5114f85"));
  }
}
BENCHMARK(BM_ParseSemVer);

}  // namespace

BENCHMARK_MAIN();
