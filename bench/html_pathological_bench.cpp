// Pages built to make an HTML parser work hard, each parsed at two sizes: linear time means the
// doubled page takes about twice as long. Closes with a table of medians and their ratios.
//
//   html_pathological_bench [google benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "median_reporter.hpp"
#include "platform/web/html_document.hpp"

namespace {

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

struct Case {
  const char* name;
  std::size_t base;  // repetitions at scale 1
  std::function<std::string(std::size_t)> page;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"nested_divs", 100'000, [](std::size_t n) { return repeat("<div>", n); }},
      // The adoption agency's worst case: formatting elements never closed, then closed.
      {"unclosed_formatting", 50'000,
       [](std::size_t n) { return repeat("<b><i><a>", n) + repeat("</a></i></b>x", n); }},
      // Every run of the adoption agency removes a non-formatting element lying between the
      // formatting element and its furthest block, from near the bottom of a deep stack.
      {"adoption_removal_deep_in_stack", 4'000,
       [](std::size_t n) { return "<b>" + repeat("<span><div>", n) + repeat("</b>", n); }},
      {"adoption_removal_and_clone", 4'000,
       [](std::size_t n) { return "<b>" + repeat("<span><em><div>", n) + repeat("</b>", n); }},
      {"adoption_two_removals", 4'000,
       [](std::size_t n) { return "<b>" + repeat("<span><span><div>", n) + repeat("</b>", n); }},
      {"nested_tables", 50'000, [](std::size_t n) { return repeat("<table><tr><td>", n); }},
      {"formatting_across_cells", 50'000,
       [](std::size_t n) {
         return "<b><table><tr>" + repeat("<td><i>x<b>y</i>z</b></td>", n) + "</table>";
       }},
      {"one_long_attribute", 1'572'864,
       [](std::size_t n) { return "<meta content=\"" + std::string(n, 'v') + "\">"; }},
      {"ampersands_without_semicolons", 393'216, [](std::size_t n) { return repeat("&amp", n); }},
      {"foreign_content_breakouts", 25'000,
       [](std::size_t n) {
         return repeat("<svg><g><math><mi><svg><desc><p>x</p>", n) +
                repeat("<svg><g><font color=red><math><mi><b>y", n);
       }},
  };
  return all;
}

void BM_pathological(benchmark::State& state) {
  const Case& c = cases()[static_cast<std::size_t>(state.range(0))];
  const std::string page = c.page(c.base * static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    auto document = qv::web::HtmlDocument::parse(page);
    benchmark::DoNotOptimize(document.document_node());
  }
  state.SetLabel(c.name);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}

void register_cases() {
  for (std::size_t i = 0; i < cases().size(); ++i)
    for (const int scale : {1, 2})
      benchmark::RegisterBenchmark("pathological", BM_pathological)
          ->Args({static_cast<std::int64_t>(i), scale})
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  register_cases();
  const auto medians = qv::bench::run_for_medians(argc, argv, 5);
  if (!medians) return 1;

  std::cout << "\nmedians (ms), one run: the page at 1x and 2x, and the ratio (2 = linear)\n";
  for (std::size_t i = 0; i < cases().size(); ++i) {
    const std::string key = "pathological/" + std::to_string(i) + "/";
    const auto one = medians->find(key + "1/real_time");
    const auto two = medians->find(key + "2/real_time");
    if (one == medians->end() || two == medians->end()) continue;
    std::printf("%-32s %9.2f %9.2f   %.2f\n", cases()[i].name, one->second, two->second,
                two->second / one->second);
  }
  return 0;
}
