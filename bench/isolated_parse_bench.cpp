// What parsing a note page in a child process costs over parsing it in this one: the same page,
// 100 KiB (a typical note) and 3 MiB (the largest the fetch accepts), side by side in one run.
//
//   isolated_parse_bench [google benchmark flags]
//
// fork copies the page tables of the parent's private memory, so its cost grows with what the
// parent has written. The runs with ballast hold 32 MiB (about what the desktop client's own
// process has written once its window is up; its pages live in other processes) and 512 MiB (a
// far heavier parent). A table of medians and ratios closes the run.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "median_reporter.hpp"
#include "note/isolated_parse.hpp"
#include "note/note_page.hpp"

namespace {

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;
constexpr std::string_view kUrl = "https://www.xiaohongshu.com/explore/64f0a1";

// A note page of about `bytes`: the share metas in the head, an inline state script for a third,
// and nested list markup with character references for the rest.
std::string make_page(std::size_t bytes) {
  std::string page =
      "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<title>周末咖啡店探店 &amp; 穿搭分享 - 小红书</title>"
      "<meta property=\"og:title\" content=\"周末咖啡店探店 &amp; 穿搭分享 - 小红书\">"
      "<meta name=\"description\" content=\"今天分享一个超级好用的穿搭技巧 #穿搭 #咖啡店探店！ "
      "周末去了&quot;城市漫步&quot; #日常\"><script>window.__STATE__={\"items\":[";
  for (unsigned i = 0; page.size() < bytes / 3; ++i) {
    page += "{\"id\":\"64f0" + std::to_string(i * 7919u) +
            "\",\"desc\":\"城市漫步 \\u7a7f\\u642d <\\/a>\",\"likes\":" + std::to_string(i) + "},";
  }
  page += "{}]}</script></head><body><div id=\"app\">";
  for (unsigned i = 0; page.size() + 64 < bytes; ++i) {
    const std::string id = std::to_string(100000 + i);
    page += "<section class=\"note-item\"><div class=\"cover\"><a href=\"/explore/" + id +
            "?a=1&amp;b=2\"><img src=\"https://img.example.invalid/" + id +
            ".webp\" alt=\"封面\"></a></div><div class=\"footer\"><span class=\"title\">探店 "
            "&amp; 穿搭 &#x1F60A;</span><span class=\"count\">" +
            id + "</span></div></section>\n";
  }
  page += "</div></body></html>\n";
  return page;
}

const std::string& page(std::size_t kib) {
  static std::map<std::size_t, std::string> pages;
  auto it = pages.find(kib);
  if (it == pages.end()) it = pages.emplace(kib, make_page(kib * kKiB)).first;
  return it->second;
}

// Touched memory that the parent holds while it forks, so the child inherits its page tables.
void hold_ballast(std::size_t mib) {
  static std::unique_ptr<char[]> ballast;
  static std::size_t held = 0;
  if (held == mib) return;
  ballast.reset();
  held = mib;
  if (mib == 0) return;
  ballast.reset(new char[mib * kMiB]);
  std::memset(ballast.get(), 1, mib * kMiB);
  benchmark::DoNotOptimize(ballast.get());
}

void BM_in_process(benchmark::State& state) {
  const std::string& html = page(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto note = qv::note::parse_note_html(kUrl, html);
    if (!note) state.SkipWithError("page not recognized");
    std::string json = qv::note::serialize_extracted_note(std::move(*note));
    benchmark::DoNotOptimize(json);
  }
}

void BM_isolated(benchmark::State& state) {
  const std::string& html = page(static_cast<std::size_t>(state.range(0)));
  hold_ballast(static_cast<std::size_t>(state.range(1)));
  for (auto _ : state) {
    auto json = qv::note::parse_note_html_isolated(kUrl, html);
    if (!json) state.SkipWithError("page not recognized");
    benchmark::DoNotOptimize(json);
  }
  hold_ballast(0);
}

// fork, a pipe and waitpid around a child that does nothing: the fixed part of the cost.
void BM_fork_only(benchmark::State& state) {
  hold_ballast(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    int fds[2];
    if (::pipe(fds) != 0) state.SkipWithError("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::close(fds[1]);
    char c;
    while (::read(fds[0], &c, 1) > 0) {
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  hold_ballast(0);
}

BENCHMARK(BM_in_process)->Arg(100)->Arg(3072)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_isolated)
    ->Args({100, 0})
    ->Args({3072, 0})
    ->Args({100, 32})
    ->Args({100, 512})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_fork_only)->Arg(0)->Arg(32)->Arg(512)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string ms(double value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", value);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  std::string reps = "--benchmark_repetitions=15";
  auto args = qv::bench::with_default_repetitions(argc, argv, reps);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  qv::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto median = [&](const std::string& name) {
    const auto it = reporter.medians_ms.find(name + "/real_time");
    return it == reporter.medians_ms.end() ? 0.0 : it->second;
  };
  std::cout << "\nmedians (ms), same pages, one run\n"
            << "page      in-process  isolated  added   isolated/in-process\n";
  for (const std::size_t kib : {100, 3072}) {
    const double in = median("BM_in_process/" + std::to_string(kib));
    const double iso = median("BM_isolated/" + std::to_string(kib) + "/0");
    std::cout << page(kib).size() / kKiB << " KiB  " << ms(in) << "     " << ms(iso) << "   "
              << ms(iso - in) << "   " << (in > 0 ? ms(iso / in) : "-") << "\n";
  }
  std::cout << "100 KiB under a parent holding more: isolated " << ms(median("BM_isolated/100/32"))
            << " with 32 MiB, " << ms(median("BM_isolated/100/512")) << " with 512 MiB\n"
            << "fork, pipe and wait alone: " << ms(median("BM_fork_only/0")) << ", "
            << ms(median("BM_fork_only/32")) << " with 32 MiB, " << ms(median("BM_fork_only/512"))
            << " with 512 MiB\n";
  return 0;
}
