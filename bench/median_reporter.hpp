#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::bench {

// Prints as usual and keeps the median of each benchmark, so that a program can print ratios
// measured side by side in the same run. Medians are kept under the full run name
// ("parse/real_time") and under the function name ("parse").
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> medians_ms;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median") continue;
      medians_ms[run.run_name.str()] = run.GetAdjustedRealTime();
      medians_ms[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// The program's arguments, with "--benchmark_repetitions=<n>" added unless the caller gave one.
inline std::vector<char*> with_default_repetitions(int argc, char** argv, std::string& flag) {
  constexpr std::string_view kName = "--benchmark_repetitions";
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i) given |= std::string_view(argv[i]).starts_with(kName);
  if (!given) args.push_back(flag.data());
  return args;
}

// Runs the benchmarks the arguments select, `default_repetitions` times each unless the caller
// gave a count, and returns their medians; nullopt when an argument was not understood.
inline std::optional<std::map<std::string, double>> run_for_medians(int argc, char** argv,
                                                                    int default_repetitions) {
  std::string reps = "--benchmark_repetitions=" + std::to_string(default_repetitions);
  auto args = with_default_repetitions(argc, argv, reps);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return std::nullopt;
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return std::move(reporter.medians_ms);
}

// `value` with a fixed number of decimals, for the tables that close a run.
inline std::string fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

}  // namespace qv::bench
