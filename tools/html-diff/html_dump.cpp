// Parses pages with our HTML parser and prints each tree in the html5lib-tests text form, for
// diff.mjs. Input and output are records of "<byte length>\n<bytes>".
//
//   html_dump pages-file > dumps
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/web/html_document.hpp"
#include "platform/web/html_tree_dump.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: html_dump pages-file\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string all = buffer.str();
  std::string out;
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t newline = all.find('\n', at);
    if (newline == std::string::npos) break;
    const std::size_t length = std::stoul(all.substr(at, newline - at));
    const std::string_view page = std::string_view(all).substr(newline + 1, length);
    at = newline + 1 + length;
    const auto document = qv::web::HtmlDocument::parse(page);
    const std::string tree = qv::web::html::dump_tree(document.document_node());
    out += std::to_string(tree.size());
    out += '\n';
    out += tree;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
