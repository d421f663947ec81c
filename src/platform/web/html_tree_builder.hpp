#pragma once
#include <string_view>

#include "platform/web/html_arena.hpp"
#include "platform/web/html_node.hpp"

// The tree construction stage of the HTML standard's parsing rules ("13.2.6 Tree construction"),
// for a whole document with the scripting flag disabled.
namespace qv::web::html {

struct TreeOptions {
  // With false, the text of HTML script elements is dropped instead of being stored: the tree is
  // otherwise the same, and script elements have no children.
  bool keep_script_text = true;
};

// Parses `input` (UTF-8; ill-formed sequences become U+FFFD) into a document node whose nodes all
// live in `arena`. Never fails.
[[nodiscard]] Node* build_tree(std::string_view input, Arena& arena, TreeOptions options = {});

}  // namespace qv::web::html
