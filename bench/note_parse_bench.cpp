// Parsing a note page: our document and the note extraction on top of it, beside the same page
// parsed with two Node.js parsers.
//
//   note_parse_bench [google benchmark flags]
//
// The pages (1x = 3 MiB, 2x, 4x) are written next to the program so that the Node.js script
// (bench/node/parse_bench.mjs, after `npm install` in bench/node) parses the same bytes; it runs
// in the same invocation when node and its packages are there, and a table of medians and
// ratios closes the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "median_reporter.hpp"
#include "note/note_page.hpp"
#include "platform/web/html_document.hpp"

namespace {

constexpr std::size_t kMiB = 1024 * 1024;

// Small deterministic generator so every run (and the Node.js side) sees identical pages.
class Rng {
 public:
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::size_t below(std::size_t n) { return next() % n; }

 private:
  std::uint64_t state_ = 0x5eed;
};

const std::vector<std::string> kWords = {
    "今天",   "分享", "一个", "超级", "好用", "的",   "穿搭", "技巧",   "周末", "去了",
    "咖啡店", "拍照", "真的", "很",   "出片", "推荐", "给",   "姐妹们", "旅行", "攻略",
    "美食",   "探店", "护肤", "心得", "日常", "记录", "生活", "灵感",   "城市", "漫步"};

std::string chinese_text(Rng& rng, std::size_t words) {
  std::string s;
  for (std::size_t i = 0; i < words; ++i) s += kWords[rng.below(kWords.size())];
  return s;
}

// One feed card: about 600 bytes and 15 elements, with character references in text and
// attributes, like a note service's list markup.
void append_card(std::string& out, Rng& rng, std::size_t index) {
  const std::string id = std::to_string(100000 + index);
  out += "<section class=\"note-item\" data-index=\"" + std::to_string(index) +
         "\" data-width=\"1080\" data-height=\"1440\"><div class=\"cover-wrapper\">"
         "<a href=\"/explore/64f0" +
         id + "?xsec_token=AB" + id +
         "&amp;xsec_source=pc_feed\" class=\"cover mask ld\" target=\"_self\">"
         "<img src=\"https://img.example.invalid/" +
         id + ".webp?w=540&amp;h=720\" alt=\"" + chinese_text(rng, 3) +
         "\" loading=\"lazy\" decoding=\"async\"></a></div>"
         "<div class=\"footer\"><a class=\"title\" href=\"/explore/64f0" +
         id + "\"><span>" + chinese_text(rng, 6) + " &amp; " + chinese_text(rng, 2) +
         " &#x1F60A;&nbsp;&lt;" + std::to_string(rng.below(100)) +
         "&gt;</span></a><div class=\"card-bottom-wrapper\"><a class=\"author\" href=\"/user/"
         "profile/5b" +
         id + "\"><img class=\"author-avatar\" src=\"https://img.example.invalid/a/" + id +
         ".jpg\"><span class=\"name\">" + chinese_text(rng, 2) +
         "</span></a><span class=\"like-wrapper like-active\"><svg class=\"reds-icon like-icon\" "
         "width=\"16\" height=\"16\"><use xlink:href=\"#like\"></use></svg><span class=\"count\">" +
         std::to_string(rng.below(10000)) + "</span></span></div></div></section>\n";
}

// One script of page state: JSON with Chinese strings, escapes and "<\/" sequences.
void append_state_script(std::string& out, Rng& rng, std::size_t bytes) {
  out += "<script>window.__INITIAL_STATE__={\"feed\":[";
  const std::size_t end = out.size() + bytes;
  for (std::size_t i = 0; out.size() < end; ++i) {
    if (i > 0) out += ',';
    out += "{\"id\":\"64f0" + std::to_string(rng.next()) + "\",\"title\":\"" +
           chinese_text(rng, 5) + "\",\"desc\":\"" + chinese_text(rng, 12) +
           "\\n#旅行[话题]# <\\/a>\",\"likes\":" + std::to_string(rng.below(100000)) +
           ",\"cover\":{\"url\":\"https:\\/\\/img.example.invalid\\/" + std::to_string(i) +
           ".webp\",\"w\":1080,\"h\":1440},\"tags\":[\"\\u7a7f\\u642d\",\"日常\"],\"ok\":true}";
  }
  out += "]}</script>\n";
}

// A note page of about `scale` x 3 MiB: two thirds markup, a third scripts. Cards sit in nested
// containers up to 24 deep, as in a real feed layout.
std::string generate_note_page(std::size_t scale) {
  Rng rng;
  std::string page;
  page.reserve(scale * 3 * kMiB + 64 * 1024);
  page +=
      "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<title>周末咖啡店探店 &amp; 穿搭分享 - 小红书</title>"
      "<meta name=\"description\" content=\"今天分享一个超级好用的穿搭技巧 #穿搭 #咖啡店探店！ "
      "周末去了&quot;城市漫步&quot; #日常\">"
      "<meta property=\"og:title\" content=\"周末咖啡店探店 &amp; 穿搭分享 - 小红书\">"
      "<meta name=\"og:type\" content=\"article\">\n";
  const std::size_t script_budget = scale * kMiB;
  const std::size_t scripts = 8 * scale;
  for (std::size_t i = 0; i < scripts; ++i) append_state_script(page, rng, script_budget / scripts);
  page += "</head><body><div id=\"app\"><div class=\"layout\"><div class=\"feeds-container\">\n";
  const std::size_t markup_end = page.size() + scale * 2 * kMiB;
  std::size_t depth = 0;
  for (std::size_t index = 0; page.size() < markup_end; ++index) {
    if (index % 16 == 0) {
      // Open or close a run of nested containers so that depth wanders between 0 and 24.
      if (depth < 24 && rng.below(3) != 0) {
        for (int k = 0; k < 4; ++k, ++depth) page += "<div class=\"group\">";
      } else {
        for (int k = 0; k < 4 && depth > 0; ++k, --depth) page += "</div>";
      }
    }
    append_card(page, rng, index);
  }
  for (; depth > 0; --depth) page += "</div>";
  page += "</div></div></div></body></html>\n";
  return page;
}

const std::string& page(std::size_t scale) {
  static std::map<std::size_t, std::string> pages;
  auto it = pages.find(scale);
  if (it == pages.end()) it = pages.emplace(scale, generate_note_page(scale)).first;
  return it->second;
}

constexpr std::string_view kUrl = "https://www.example.invalid/explore/1";

void BM_parse_note_html(benchmark::State& state) {
  const std::string& html = page(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto note = qv::note::parse_note_html(kUrl, html);
    if (!note) state.SkipWithError("page not recognized");
    benchmark::DoNotOptimize(note);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}

// The whole document with script text kept.
void BM_document_with_scripts(benchmark::State& state) {
  const std::string& html = page(static_cast<std::size_t>(state.range(0)));
  std::size_t arena = 0;
  for (auto _ : state) {
    auto doc = qv::web::HtmlDocument::parse(html);
    arena = doc.arena_bytes();
    benchmark::DoNotOptimize(doc.document_node());
  }
  state.counters["arena_MiB"] = static_cast<double>(arena) / kMiB;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * html.size()));
}

BENCHMARK(BM_parse_note_html)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_document_with_scripts)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the median of every benchmark while printing as usual.
// "<parser> <page> <median ms> <runs>" lines from the Node.js script.
std::map<std::string, double> run_node(const std::vector<std::filesystem::path>& pages) {
  std::map<std::string, double> medians;
  const std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / "bench" / "node";
  if (!std::filesystem::exists(dir / "node_modules")) {
    std::cout << "\nNode.js parsers skipped: run `npm install` in " << dir.string() << "\n";
    return medians;
  }
  std::string command = "node '" + (dir / "parse_bench.mjs").string() + "' --runs 15";
  for (const auto& p : pages) command += " '" + p.string() + "'";
  std::cout << "\n" << command << "\n" << std::flush;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return medians;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::cout << line;
    char parser[64];
    char file[256];
    double ms = 0;
    if (std::sscanf(line, "%63s %255s %lf", parser, file, &ms) == 3) {
      medians[std::string(parser) + " " + file] = ms;
    }
  }
  pclose(pipe);
  return medians;
}

std::string fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

}  // namespace

int main(int argc, char** argv) {
  // Write the pages where the Node.js side can read the same bytes.
  const std::filesystem::path out_dir = std::filesystem::absolute(argv[0]).parent_path();
  std::vector<std::filesystem::path> files;
  for (const std::size_t scale : {1, 2, 4}) {
    files.push_back(out_dir / ("note_page_" + std::to_string(scale) + "x.html"));
    std::ofstream(files.back(), std::ios::binary) << page(scale);
    std::cout << files.back().string() << ": " << page(scale).size() << " bytes\n";
  }

  // Medians of several repetitions unless the caller asks otherwise.
  std::string reps = "--benchmark_repetitions=9";
  auto args = qv::bench::with_default_repetitions(argc, argv, reps);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  qv::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  const auto node = run_node(files);
  const auto& ours = reporter.medians_ms;
  auto find = [](const std::map<std::string, double>& m, const std::string& key) {
    const auto it = m.find(key);
    return it == m.end() ? 0.0 : it->second;
  };
  std::cout << "\nmedians (ms) and ratios, same pages, one run\n";
  std::cout << "page  parse_note_html  htmlparser2  parse5   ours/htmlparser2  ours/parse5\n";
  const double base = find(ours, "BM_parse_note_html/1/real_time");
  for (const std::size_t scale : {1, 2, 4}) {
    const std::string key = std::to_string(scale);
    const double mine = find(ours, "BM_parse_note_html/" + key + "/real_time");
    const double hp2 = find(node, "htmlparser2 note_page_" + key + "x.html");
    const double p5 = find(node, "parse5 note_page_" + key + "x.html");
    std::cout << key << "x    " << fixed(mine, 1) << "  (" << fixed(base > 0 ? mine / base : 0, 2)
              << "x of 1x)   " << fixed(hp2, 1) << "        " << fixed(p5, 1) << "    "
              << (hp2 > 0 ? fixed(mine / hp2, 2) : "-") << "              "
              << (p5 > 0 ? fixed(mine / p5, 2) : "-") << "\n";
  }
  const double whole = find(ours, "BM_document_with_scripts/1/real_time");
  std::cout << "1x: document with script text " << fixed(whole, 1) << " ms\n";
  return 0;
}
