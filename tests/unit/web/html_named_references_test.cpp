// The named character reference table is generated: running its script again must give the
// committed file byte for byte, so a hand edit or a stale table cannot slip in.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char chunk[65536];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
  const int status = pclose(pipe);
  return status == 0 ? out : std::string();
}

TEST(HtmlNamedReferences, RegeneratingGivesTheCommittedFile) {
  const std::filesystem::path dir = std::filesystem::path(QV_SOURCE_DIR) / "src/platform/web";
  const std::string committed = read_file(dir / "html_named_references.cpp");
  ASSERT_FALSE(committed.empty());
  const std::string generated =
      run("python3 '" + (dir / "html_named_references.py").string() + "'");
  ASSERT_FALSE(generated.empty()) << "python3 html_named_references.py failed";
  EXPECT_TRUE(generated == committed)
      << "src/platform/web/html_named_references.cpp differs from what its script writes; "
         "regenerate it with python3 src/platform/web/html_named_references.py";
}

}  // namespace
