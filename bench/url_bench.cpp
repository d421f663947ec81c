// WHATWG URL parsing and serialisation: the web-platform-tests inputs that parse, typical share
// links, hosts with labels that are not ASCII, and failing links, each set parsed and its href
// written whole per iteration, beside Node.js's `new URL()` and `href` on the same inputs.
//
//   url_bench [google benchmark flags]
//
// The input sets are written next to the program (url_bench_inputs.json) and, when `node` is on
// the PATH, bench/node/url_bench.mjs parses them in the same invocation; a table of medians (ns
// per URL) and throughput ratios closes the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <expected>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/web/url.hpp"

namespace {

// One case of a set: the text alone, or the text resolved against a base URL that is parsed afresh
// on each call.
struct Input {
  std::string text;
  std::optional<std::string> base;
};
using InputSet = std::vector<Input>;

// Reads the web-platform-tests URL data under QV_SOURCE_DIR. It keeps only object entries whose
// "failure" is absent or false, so the set holds inputs meant to parse. A null base leaves base
// empty and the text is parsed alone.
InputSet wpt_inputs() {
  std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/data/wpt/urltestdata.json");
  std::stringstream text;
  text << in.rdbuf();
  InputSet set;
  for (const auto& test : nlohmann::json::parse(text.str())) {
    if (!test.is_object() || test.value("failure", false)) continue;
    Input input{test["input"].get<std::string>(), std::nullopt};
    if (test["base"].is_string()) input.base = test["base"].get<std::string>();
    set.push_back(std::move(input));
  }
  return set;
}

// Six share links with no base, so only the plain parse and the href are timed.
InputSet short_links() {
  return {
      {"https://xhslink.com/a/AbCdEf123", {}},
      {"https://xhslink.com/m/7Hq2LmNpQrs", {}},
      {"http://xhslink.com/o/9ZxYwVuT", {}},
      {"https://www.xiaohongshu.com/explore/64f1a2b3c4d5e6f7a8b9c0d1"
       "?xsec_token=ABkZ9f8Q2m1Xo3pLrT5uVw7yA0bC4dE6gH8iJ0kL2mN4=&xsec_source=pc_share",
       {}},
      {"https://www.xiaohongshu.com/discovery/item/6512ab34cd56ef7890123456"
       "?app_platform=ios&app_version=8.7&share_from_user_hidden=true&type=normal"
       "&xsec_token=CBa1b2c3d4e5f6&author_share=1",
       {}},
      {"https://www.xiaohongshu.com/explore/65a0b1c2d3e4f5a6b7c8d9e0", {}},
  };
}

// Hosts that go through UTS 46: mapped, normalised, joined, right-to-left, Punycode beside Unicode.
InputSet idn_hosts() {
  return {
      {"https://\u7B14\u8BB0.xhslink.com/a/AbCdEf123", {}},
      {"https://www.\u5C0F\u7EA2\u4E66.com/explore/64f1a2b3c4d5e6f7a8b9c0d1", {}},
      {"https://\uFF58\uFF48\uFF53\uFF4C\uFF49\uFF4E\uFF4B\u3002\uFF43\uFF4F\uFF4D/a/AbC", {}},
      {"https://B\u00FCcher.example/katalog?seite=2", {}},
      {"https://fa\u00DF.de/", {}},
      {"https://xn--ls8h.\u7B14\u8BB0.xhslink.com/a", {}},
      {"https://\u0646\u0627\u0645\u0647\u200C\u0627\u06CC.example/", {}},
      {"https://\u65E5\u672C\u8A9E\u3002\uFF2A\uFF30/", {}},
  };
}

// Each fails under the WHATWG rules: a special scheme with no host, a port above 65535, an
// unclosed IPv6 bracket, no scheme and no base, a space in the host, and an IPv4 part above 255.
// The set times the failure path and never calls href.
InputSet failing_links() {
  return {
      {"https://", {}},
      {"https://xhslink.com:99999/a/AbCdEf123", {}},
      {"https://[::1/a/AbCdEf123", {}},
      {"xhslink.com/a/AbCdEf123", {}},
      {"https://xhs link.com/a/AbCdEf123", {}},
      {"https://1.2.3.256/explore/64f1a2b3c4d5e6f7a8b9c0d1", {}},
  };
}

// Built once, on the first call from main, which also reads the WPT file. std::map orders the
// keys, so registration and the table rows go failing, idn, short, wpt.
const std::map<std::string, InputSet>& sets() {
  static const std::map<std::string, InputSet> all = {{"wpt", wpt_inputs()},
                                                      {"short", short_links()},
                                                      {"idn", idn_hosts()},
                                                      {"failing", failing_links()}};
  return all;
}

// As `new URL(input, base)` followed by `href`: the base is parsed on every call too.
std::expected<qv::web::Url, qv::web::UrlError> parse(const Input& input) {
  // If the base itself fails to parse, null is passed in its place and the text must stand alone.
  if (!input.base) return qv::web::parse_url(input.text);
  const auto base = qv::web::parse_url(*input.base);
  return qv::web::parse_url(input.text, base ? &*base : nullptr);
}

// Each iteration parses every input of the named set. Items count the failing inputs too, so the
// failing set adds 6 items per iteration whether or not any URL comes out.
void BM_ParseUrl(benchmark::State& state, const std::string& name) {
  const InputSet& set = sets().at(name);
  std::size_t parsed = 0;
  for (auto _ : state) {
    for (const Input& input : set) {
      const auto url = parse(input);
      if (url) {
        std::string href = url->href();
        // The running count keeps the href calls from being dropped as unused.
        parsed += !href.empty();
        benchmark::DoNotOptimize(href);
      }
    }
  }
  benchmark::DoNotOptimize(parsed);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * set.size()));
}

// Times serialisation alone: the short links are parsed once, before the timed loop. Its name has
// no BM_ParseUrl/ prefix, so the closing table never shows it.
void BM_Href(benchmark::State& state) {
  std::vector<qv::web::Url> urls;
  for (const Input& input : short_links()) urls.push_back(*qv::web::parse_url(input.text));
  for (auto _ : state)
    for (const auto& url : urls) benchmark::DoNotOptimize(url.href());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
}
BENCHMARK(BM_Href);

// Keeps the median of every repeated benchmark: nanoseconds per URL.
class MedianCollector : public benchmark::ConsoleReporter {
 public:
  // Keyed by run name, for example "BM_ParseUrl/idn". The value is 1e9 over items per second:
  // 2,000,000 items/s gives 500 ns per URL.
  std::map<std::string, double> ns_per_url;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Only the median row of each repeated benchmark is kept. Mean and standard deviation rows
      // pass through to the console only.
      if (run.aggregate_name != "median") continue;
      const auto items = run.counters.find("items_per_second");
      if (items != run.counters.end() && items->second.value > 0)
        ns_per_url[run.run_name.str()] = 1e9 / items->second;
    }
    // Passing the runs on keeps the usual console output.
    ConsoleReporter::ReportRuns(runs);
  }
};

void write_inputs(const std::filesystem::path& file) {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& [name, set] : sets()) {
    nlohmann::json list = nlohmann::json::array();
    for (const Input& input : set)
      list.push_back(input.base ? nlohmann::json{input.text, *input.base}
                                : nlohmann::json{input.text});
    out[name] = list;
  }
  std::ofstream(file) << out.dump();
}

// Runs the Node.js side; its lines read "<set> <median ns per URL> <runs>".
std::map<std::string, double> run_node(const std::filesystem::path& inputs) {
  // Stays empty when popen fails or node prints nothing, since its stderr is discarded. Lines that
  // do not start with a name and a number are skipped.
  std::map<std::string, double> result;
  const std::string command = "node \"" + std::string(QV_SOURCE_DIR) +
                              "/bench/node/url_bench.mjs\" \"" + inputs.string() + "\" 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string name;
    double ns = 0;
    if (fields >> name >> ns) result[name] = ns;
  }
  pclose(pipe);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Registered before Initialize under "BM_ParseUrl/<set>", the same name the reporter keys on and
  // the table looks up.
  for (const auto& [name, set] : sets())
    benchmark::RegisterBenchmark(("BM_ParseUrl/" + name).c_str(), BM_ParseUrl, name);
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
  std::string aggregates = "--benchmark_report_aggregates_only=true";
  // Nine repetitions with aggregates only go in right after the program name, ahead of any flags
  // the user gave.
  args.insert(args.begin() + 1, {repetitions.data(), aggregates.data()});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

  // The inputs file goes next to the executable, not in the working directory.
  const auto inputs = std::filesystem::absolute(argv[0]).parent_path() / "url_bench_inputs.json";
  write_inputs(inputs);
  MedianCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Node runs after the benchmarks have finished, so the two never run at the same time.
  const auto node = run_node(inputs);

  std::printf("\n%-10s %14s %14s %18s\n", "set", "ours ns/URL", "node ns/URL", "throughput ratio");
  for (const auto& [name, set] : sets()) {
    const auto ours = reporter.ns_per_url.find("BM_ParseUrl/" + name);
    // A set missing from the medians, for example one left out by --benchmark_filter, gets no row.
    if (ours == reporter.ns_per_url.end()) continue;
    const auto theirs = node.find(name);
    if (theirs == node.end()) {
      std::printf("%-10s %14.1f %14s %18s\n", name.c_str(), ours->second, "-", "-");
    } else {
      // The ratio is node's ns over ours, so above 1 means ours is faster: 300 over 150 prints
      // 2.00x.
      std::printf("%-10s %14.1f %14.1f %17.2fx\n", name.c_str(), ours->second, theirs->second,
                  theirs->second / ours->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
