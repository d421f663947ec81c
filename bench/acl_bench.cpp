// Building the permission catalogue, the grants and the authority, and checking one page call.
#include <benchmark/benchmark.h>

#include <utility>

#include "context/grants.hpp"
#include "context/permission_catalogue.hpp"
#include "platform/acl/permission_authority.hpp"

namespace {

// Times how long it takes to build the permission manifests, then the grant set derived from them
// for kEndpoint, then the authority that takes both. Then, with one authority built up front,
// times single checks of a command for a local page, for a remote page on the endpoint's host and
// for a remote page on another host.
constexpr std::string_view kEndpoint = "https://app.quorvane.com";

// The grants are built from the manifests before either is moved, so build_grant_set never reads a
// moved-from map.
qv::acl::PermissionAuthority make_authority() {
  qv::acl::ManifestMap manifests = qv::context::permission_manifests();
  qv::acl::GrantSet grants = qv::context::build_grant_set(kEndpoint, manifests);
  return qv::acl::PermissionAuthority(std::move(manifests), std::move(grants));
}

void BM_BuildCatalogue(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qv::context::permission_manifests());
}
BENCHMARK(BM_BuildCatalogue);

void BM_BuildGrants(benchmark::State& state) {
  // The manifests are built once, outside the loop, so only grant building is timed.
  const qv::acl::ManifestMap manifests = qv::context::permission_manifests();
  for (auto _ : state) benchmark::DoNotOptimize(qv::context::build_grant_set(kEndpoint, manifests));
}
BENCHMARK(BM_BuildGrants);

void BM_BuildCatalogueGrantsAuthority(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(make_authority());
}
BENCHMARK(BM_BuildCatalogueGrantsAuthority);

void BM_CheckLocal(benchmark::State& state) {
  // The authority is built once, so each iteration times check alone.
  const qv::acl::PermissionAuthority authority = make_authority();
  // A local origin carries an empty address.
  const qv::acl::PageOrigin origin{qv::acl::PageOrigin::Kind::Local, {}};
  for (auto _ : state)
    benchmark::DoNotOptimize(authority.check("read_dropped_image", "main", "main", origin));
}
BENCHMARK(BM_CheckLocal);

void BM_CheckRemote(benchmark::State& state) {
  const qv::acl::PermissionAuthority authority = make_authority();
  // The same address as BM_ParsePageAddress, so the parser's share of this check can be read off.
  const qv::acl::PageOrigin origin{qv::acl::PageOrigin::Kind::Remote,
                                   "https://app.quorvane.com/login?desktop=1&fresh=0.1.6"};
  for (auto _ : state)
    benchmark::DoNotOptimize(authority.check("plugin:window|scale_factor", "main", "main", origin));
}
BENCHMARK(BM_CheckRemote);

void BM_CheckRemoteRefused(benchmark::State& state) {
  const qv::acl::PermissionAuthority authority = make_authority();
  // The host differs from kEndpoint, the only endpoint the grants were built for.
  const qv::acl::PageOrigin origin{qv::acl::PageOrigin::Kind::Remote,
                                   "https://www.xiaohongshu.com/explore/0123456789abcdef"};
  for (auto _ : state)
    benchmark::DoNotOptimize(authority.check("read_dropped_image", "main", "main", origin));
}
BENCHMARK(BM_CheckRemoteRefused);

// The share of a remote check that is the URL parser's, for comparison with BM_CheckRemote.
void BM_ParsePageAddress(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        qv::web::url_components("https://app.quorvane.com/login?desktop=1&fresh=0.1.6"));
}
BENCHMARK(BM_ParsePageAddress);

}  // namespace

BENCHMARK_MAIN();
