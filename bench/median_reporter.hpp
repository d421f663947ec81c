#pragma once
#include <benchmark/benchmark.h>

#include <map>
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

}  // namespace qv::bench
