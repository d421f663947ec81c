// Reading a 10 MiB dropped PNG into the command's JSON answer, from the call to the JSON text,
// beside three other ways to get there, all in one run:
//   ours        read_dropped_image_json: chunked reads, Base64 written straight into the JSON text
//   openssl     read the whole file, EVP_EncodeBlock into its own buffer, then wrap it in JSON
//   floor       read the whole file and memcpy as many bytes as the answer holds: no encoding
//   node        bench/node/read_image_bench.mjs: readFileSync + toString('base64') + JSON.stringify
// and the first call in a fresh process (this program re-run with --first-call, several times).
//
//   read_dropped_image_bench [google benchmark flags]
//   read_dropped_image_bench --first-call ours|openssl <file>   (one call; prints ns and faults)
//
// The run closes with a table of medians and ratios to "ours".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "median_reporter.hpp"
#include "shell/base64.hpp"
#include "shell/read_dropped_image.hpp"

namespace {

namespace fs = std::filesystem;
using qv::shell::MAX_DROPPED_IMAGE_BYTES;

fs::path g_image;

// A 10 MiB file with a PNG signature and bytes that do not compress to anything special.
fs::path write_image() {
  const fs::path path =
      fs::temp_directory_path() / ("qv-bench-" + std::to_string(::getpid()) + "-drop.png");
  std::string bytes(MAX_DROPPED_IMAGE_BYTES, '\0');
  std::uint64_t state = 0x5eed;
  for (auto& b : bytes) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    b = static_cast<char>(state >> 56);
  }
  std::memcpy(bytes.data(), "\x89PNG\r\n\x1a\n", 8);
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string read_whole(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const auto size = static_cast<std::size_t>(fs::file_size(path));
  std::string bytes;
  bytes.resize_and_overwrite(size, [&](char* buf, std::size_t) {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t r = ::read(fd, buf + got, size - got);
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  });
  ::close(fd);
  return bytes;
}

std::string ours(qv::shell::DropAuthorization& table, const fs::path& path) {
  table.record(std::span(&path, 1));
  auto answer = qv::shell::read_dropped_image_json(table, path.native());
  if (!answer) std::abort();
  return std::move(*answer);
}

// The usual shape: the file in one buffer, its Base64 in a second, the JSON text in a third.
std::string openssl_path(const fs::path& path) {
  const std::string bytes = read_whole(path);
  std::string encoded;
  encoded.resize_and_overwrite(
      qv::shell::base64_encoded_size(bytes.size()) + 1, [&](char* buf, std::size_t) {
        return static_cast<std::size_t>(EVP_EncodeBlock(
            reinterpret_cast<unsigned char*>(buf),
            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size())));
      });
  const std::string prefix =
      R"({"name":")" + path.filename().string() + R"(","content_type":"image/png","data_base64":")";
  std::string json;
  json.reserve(prefix.size() + encoded.size() + 2);
  json += prefix;
  json += encoded;
  json += R"("})";
  return json;
}

std::string floor_path(const fs::path& path) {
  const std::string bytes = read_whole(path);
  const std::size_t out_size = qv::shell::base64_encoded_size(bytes.size()) + 66;
  std::string out;
  out.resize_and_overwrite(out_size, [&](char* buf, std::size_t) {
    for (std::size_t done = 0; done < out_size;) {
      const std::size_t n = std::min(bytes.size(), out_size - done);
      std::memcpy(buf + done, bytes.data(), n);
      done += n;
    }
    return out_size;
  });
  return out;
}

void BM_Ours(benchmark::State& state) {
  qv::shell::DropAuthorization table;
  for (auto _ : state) benchmark::DoNotOptimize(ours(table, g_image));
}
void BM_OpenSsl(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(openssl_path(g_image));
}
void BM_ReadMemcpyFloor(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(floor_path(g_image));
}

// Remembers the median of every benchmark for the closing table.
long minor_faults() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

int first_call(const std::string& mode, const fs::path& path) {
  qv::shell::DropAuthorization table;
  const long faults = minor_faults();
  const auto start = std::chrono::steady_clock::now();
  const std::string json = mode == "ours" ? ours(table, path) : openssl_path(path);
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count();
  std::printf("%lld %ld %zu\n", static_cast<long long>(ns), minor_faults() - faults, json.size());
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs this program `runs` times in --first-call mode; returns the median ms and minor faults.
std::pair<double, double> fresh_process_first_calls(const std::string& self,
                                                    const std::string& mode, int runs) {
  std::vector<double> ms, faults;
  for (int i = 0; i < runs; ++i) {
    const std::string command =
        "'" + self + "' --first-call " + mode + " '" + g_image.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) break;
    long long ns = 0;
    long f = 0;
    std::size_t size = 0;
    if (std::fscanf(pipe, "%lld %ld %zu", &ns, &f, &size) == 3) {
      ms.push_back(static_cast<double>(ns) / 1e6);
      faults.push_back(static_cast<double>(f));
    }
    ::pclose(pipe);
  }
  return {median(ms), median(faults)};
}

// {first_ms, median_ms} from the Node.js script, or nothing when node is not there.
std::optional<std::pair<double, double>> node_times() {
  const std::string script = std::string(QV_SOURCE_DIR) + "/bench/node/read_image_bench.mjs";
  const std::string command = "node '" + script + "' '" + g_image.string() + "' 21 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  double first = 0, med = 0;
  if (!got || std::sscanf(line, R"({"first_ms":%lf,"median_ms":%lf)", &first, &med) != 2)
    return std::nullopt;
  return std::pair{first, med};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--first-call") return first_call(argv[2], argv[3]);

  g_image = write_image();
  // Repetitions interleaved at random, so that drift of a shared machine hits every path alike.
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=15",
              interleave = "--benchmark_enable_random_interleaving=true",
              aggregates = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {reps.data(), interleave.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());

  benchmark::RegisterBenchmark("ours", BM_Ours)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("openssl", BM_OpenSsl)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("floor", BM_ReadMemcpyFloor)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  qv::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  const auto node = node_times();
  const auto [ours_first, ours_faults] = fresh_process_first_calls(argv[0], "ours", 15);
  const auto [ssl_first, ssl_faults] = fresh_process_first_calls(argv[0], "openssl", 15);
  fs::remove(g_image);

  const double base = reporter.medians_ms["ours"];
  auto row = [&](const char* what, double ms) {
    std::printf("  %-34s %9.2f ms  %6.2fx ours\n", what, ms, base > 0 ? ms / base : 0);
  };
  std::printf("\n10 MiB PNG to JSON, medians (warm, 15 interleaved repetitions):\n");
  row("ours", base);
  row("openssl EVP_EncodeBlock + JSON", reporter.medians_ms["openssl"]);
  row("read + memcpy floor", reporter.medians_ms["floor"]);
  if (node) row("node (21 calls, median)", node->second);
  std::printf("First call in a fresh process, medians of 15 processes:\n");
  std::printf("  %-34s %9.2f ms  %6.0f minor faults\n", "ours", ours_first, ours_faults);
  std::printf("  %-34s %9.2f ms  %6.0f minor faults\n", "openssl EVP_EncodeBlock + JSON", ssl_first,
              ssl_faults);
  if (node) std::printf("  %-34s %9.2f ms\n", "node (first call of the script)", node->first);
  return 0;
}
