// The html5lib-tests tree-construction data, and our own cases in its format: every test that
// parses a whole document with the scripting flag disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/web/html_arena.hpp"
#include "platform/web/html_tree_builder.hpp"
#include "platform/web/html_tree_dump.hpp"

namespace qv::web::html {
namespace {

struct DatTest {
  std::string file;
  int index = 0;  // 1-based within the file
  std::string data;
  std::string document;  // the expected tree, one "| " line per node
  bool fragment = false;
  bool script_on = false;
};

// "#data" ... "#errors" ... ["#document-fragment" ...] ["#script-on"/"#script-off"] "#document"
// ..., tests separated by a blank line.
std::vector<DatTest> read_dat(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::vector<std::string> lines;
  std::string line;
  std::istringstream text(buffer.str());
  while (std::getline(text, line)) lines.push_back(line);

  std::vector<DatTest> tests;
  std::size_t i = 0;
  while (i < lines.size()) {
    if (lines[i] != "#data") {
      ++i;
      continue;
    }
    DatTest t;
    t.file = path.filename().string();
    t.index = static_cast<int>(tests.size()) + 1;
    std::string section = "#data";
    std::vector<std::string> data;
    std::vector<std::string> document;
    for (++i; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      if (section == "#document") {
        // A test ends at the blank line before the next "#data".
        if (l == "#data" && lines[i - 1].empty()) break;
        document.push_back(l);
      } else if (section == "#data") {
        if (l == "#errors") {
          section = l;
        } else {
          data.push_back(l);
        }
      } else if (l == "#new-errors" || l == "#document-fragment" || l == "#script-on" ||
                 l == "#script-off" || l == "#document") {
        section = l;
        t.fragment = t.fragment || l == "#document-fragment";
        t.script_on = t.script_on || l == "#script-on";
      }
    }
    // The blank separator line belongs to no test.
    while (!document.empty() && document.back().empty()) document.pop_back();
    for (std::size_t k = 0; k < data.size(); ++k) {
      if (k > 0) t.data += '\n';
      t.data += data[k];
    }
    for (const std::string& d : document) t.document += d + '\n';
    tests.push_back(std::move(t));
  }
  return tests;
}

std::string parse_and_dump(std::string_view html) {
  Arena arena;
  return dump_tree(build_tree(html, arena));
}

// Tests that do not pass, by file and number, with the reason. Empty when all pass.
const std::map<std::pair<std::string, int>, std::string_view> kKnownFailures = {};

std::vector<std::filesystem::path> dat_files(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".dat") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(HtmlTreeConstruction, Html5libTestsParseWholeDocumentsWithScriptingOff) {
  const std::filesystem::path data(QV_TEST_DATA_DIR);
  const std::vector<std::filesystem::path> ours = dat_files(data / "html_trees");
  ASSERT_FALSE(ours.empty());
  std::vector<std::filesystem::path> files = dat_files(data / "html5lib" / "tree-construction");
  ASSERT_FALSE(files.empty());
  files.insert(files.end(), ours.begin(), ours.end());

  int run = 0;
  int fragments = 0;
  int scripted = 0;
  int known = 0;
  for (const auto& file : files) {
    for (const DatTest& t : read_dat(file)) {
      if (t.fragment) {
        ++fragments;
        continue;
      }
      if (t.script_on) {
        ++scripted;
        continue;
      }
      ++run;
      const std::string actual = parse_and_dump(t.data);
      const auto failure = kKnownFailures.find({t.file, t.index});
      if (failure != kKnownFailures.end()) {
        ++known;
        EXPECT_NE(actual, t.document) << t.file << " #" << t.index << " passes now; drop it from "
                                      << "the known failures (" << failure->second << ")";
        continue;
      }
      EXPECT_EQ(actual, t.document) << t.file << " #" << t.index << "\n#data\n" << t.data;
    }
  }
  std::printf(
      "tree-construction: %d run (%d known failures), %d skipped as fragment tests, "
      "%d as scripting-on tests\n",
      run, known, fragments, scripted);
  EXPECT_GT(run, 1000);
}

}  // namespace
}  // namespace qv::web::html
