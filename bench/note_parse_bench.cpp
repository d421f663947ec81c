// Parsing a note page: the note extraction on our parser beside the same page parsed by two
// Node.js parsers, the growth of its time with the page, and the memory one parse takes.
//
//   note_parse_bench [google benchmark flags]
//
// The pages (100 KiB, 1, 2, 3, 4 and 8 MiB) are written next to the program so that the Node.js
// script (bench/node/parse_bench.mjs, after `npm install` in bench/node) parses the same bytes of
// the 100 KiB and 3 MiB pages; it runs in the same invocation when node and its packages are
// there. Tables of medians and ratios close the run.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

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

using qv::bench::fixed;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = 1024 * kKiB;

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

// A note page of about `bytes`: two thirds markup, a third scripts. Cards sit in nested
// containers up to 24 deep, as in a real feed layout.
std::string generate_note_page(std::size_t bytes) {
  Rng rng;
  std::string page;
  page.reserve(bytes + 64 * kKiB);
  page +=
      "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<title>周末咖啡店探店 &amp; 穿搭分享 - 小红书</title>"
      "<meta name=\"description\" content=\"今天分享一个超级好用的穿搭技巧 #穿搭 #咖啡店探店！ "
      "周末去了&quot;城市漫步&quot; #日常\">"
      "<meta property=\"og:title\" content=\"周末咖啡店探店 &amp; 穿搭分享 - 小红书\">"
      "<meta name=\"og:type\" content=\"article\">\n";
  const std::size_t script_budget = bytes / 3;
  const std::size_t scripts = std::max<std::size_t>(1, 8 * bytes / (3 * kMiB));
  for (std::size_t i = 0; i < scripts; ++i) append_state_script(page, rng, script_budget / scripts);
  page += "</head><body><div id=\"app\"><div class=\"layout\"><div class=\"feeds-container\">\n";
  const std::size_t markup_end = bytes - 64;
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

// Pages by their size in KiB.
const std::string& page(std::size_t kib) {
  static std::map<std::size_t, std::string> pages;
  auto it = pages.find(kib);
  if (it == pages.end()) it = pages.emplace(kib, generate_note_page(kib * kKiB)).first;
  return it->second;
}

constexpr std::size_t kSmall = 100;
constexpr std::size_t kLarge = 3 * 1024;
constexpr std::size_t kGrowth[] = {1024, 2048, 4096, 8192};

constexpr std::string_view kUrl = "https://www.example.invalid/explore/1";

// Parse and lookups: what the command does with a fetched page.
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

BENCHMARK(BM_parse_note_html)
    ->Arg(kSmall)
    ->Arg(1024)
    ->Arg(2048)
    ->Arg(kLarge)
    ->Arg(4096)
    ->Arg(8192)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_document_with_scripts)->Arg(kLarge)->Unit(benchmark::kMillisecond)->UseRealTime();

// The kernel's high-water mark of this process's resident memory, in bytes.
std::size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// The resident memory that one parse and its lookups add at their peak, measured in a child
// process so that nothing freed earlier in this one is reused: the high-water mark is reset
// (writing 5 to clear_refs) once the page is in memory, and read after the parse.
std::size_t parse_peak_bytes(const std::string& html) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t child = fork();
  if (child == 0) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::size_t before = peak_resident_bytes();
    {
      auto note = qv::note::parse_note_html(kUrl, html);
      benchmark::DoNotOptimize(note);
    }
    const std::size_t grown = peak_resident_bytes() - before;
    (void)!write(fds[1], &grown, sizeof grown);
    _exit(0);
  }
  close(fds[1]);
  std::size_t grown = 0;
  if (read(fds[0], &grown, sizeof grown) != sizeof grown) grown = 0;
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return grown;
}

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

}  // namespace

int main(int argc, char** argv) {
  // Write the pages where the Node.js side can read the same bytes.
  const std::filesystem::path out_dir = std::filesystem::absolute(argv[0]).parent_path();
  std::vector<std::filesystem::path> files;
  for (const std::size_t kib : {kSmall, kLarge}) {
    files.push_back(out_dir / ("note_page_" + std::to_string(kib) + "k.html"));
    std::ofstream(files.back(), std::ios::binary) << page(kib);
    std::cout << files.back().string() << ": " << page(kib).size() << " bytes\n";
  }
  // Before any parse in this process, so that the child starts from a clean heap.
  const std::size_t peak = parse_peak_bytes(page(kLarge));

  const auto medians = qv::bench::run_for_medians(argc, argv, 9);
  if (!medians) return 1;

  const auto node = run_node(files);
  const auto& ours = *medians;
  auto find = [](const std::map<std::string, double>& m, const std::string& key) {
    const auto it = m.find(key);
    return it == m.end() ? 0.0 : it->second;
  };
  std::cout << "\nparse + lookups, medians (ms) and ratios, same pages, one run\n";
  std::cout << "page      ours    htmlparser2  parse5    ours/htmlparser2  ours/parse5\n";
  for (const std::size_t kib : {kSmall, kLarge}) {
    const std::string key = std::to_string(kib);
    const double mine = find(ours, "BM_parse_note_html/" + key + "/real_time");
    const double hp2 = find(node, "htmlparser2 note_page_" + key + "k.html");
    const double p5 = find(node, "parse5 note_page_" + key + "k.html");
    std::cout << key << " KiB  " << fixed(mine, 2) << "    " << fixed(hp2, 2) << "      "
              << fixed(p5, 2) << "    " << (hp2 > 0 ? fixed(mine / hp2, 3) : "-") << "             "
              << (p5 > 0 ? fixed(mine / p5, 3) : "-") << "\n";
  }

  std::cout << "\ngrowth: parse + lookups per MiB (constant time per MiB = linear)\n";
  double sum = 0;
  for (const std::size_t kib : kGrowth)
    sum += find(ours, "BM_parse_note_html/" + std::to_string(kib) + "/real_time") * 1024 /
           static_cast<double>(kib);
  const double mean = sum / static_cast<double>(std::size(kGrowth));
  for (const std::size_t kib : kGrowth) {
    const double ms = find(ours, "BM_parse_note_html/" + std::to_string(kib) + "/real_time");
    const double per_mib = ms * 1024 / static_cast<double>(kib);
    std::cout << kib / 1024 << " MiB  " << fixed(ms, 2) << " ms  " << fixed(per_mib, 2)
              << " ms/MiB  (" << fixed(100 * (per_mib / mean - 1), 1) << " % from the mean)\n";
  }

  const double whole =
      find(ours, "BM_document_with_scripts/" + std::to_string(kLarge) + "/real_time");
  std::cout << "\n3 MiB: document with script text " << fixed(whole, 2) << " ms\n";
  std::cout << "3 MiB: peak memory of one parse " << fixed(static_cast<double>(peak) / kMiB, 1)
            << " MiB = "
            << fixed(static_cast<double>(peak) / static_cast<double>(page(kLarge).size()), 2)
            << " x the page\n";
  return 0;
}
