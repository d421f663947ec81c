#pragma once
#include <string>

#include "platform/web/html_node.hpp"

namespace qv::web::html {

// The tree below `root` in the text form of the html5lib-tests tree-construction data: one line
// per node, "| " and two spaces per level of depth, attributes sorted by name under their element,
// template contents under a "content" line. For tests and tools that compare trees.
[[nodiscard]] std::string dump_tree(const Node* root);

}  // namespace qv::web::html
