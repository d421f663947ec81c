// The whole HTML parser on outside bytes. Besides not crashing and not leaking (the sanitizers'
// part), the tree must hold together: every node reached exactly once from the document, each
// child's parent and sibling links agreeing with its parent's child list, template contents
// hanging off their template alone.
#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/web/html_document.hpp"
#include "platform/web/html_node.hpp"

namespace {

using qv::web::html::Node;
using qv::web::html::NodeKind;

// Checks the links of `parent`'s children and queues them.
void check_children(const Node* parent, std::vector<const Node*>& todo) {
  const Node* previous = nullptr;
  for (const Node* c = parent->first_child; c != nullptr; c = c->next_sibling) {
    QV_FUZZ_CHECK(c->parent == parent);
    QV_FUZZ_CHECK(c->previous_sibling == previous);
    QV_FUZZ_CHECK(c->kind != NodeKind::document && c->kind != NodeKind::fragment);
    previous = c;
    todo.push_back(c);
  }
  QV_FUZZ_CHECK(parent->last_child == previous);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto document = qv::web::HtmlDocument::parse(qv::fuzz::as_text(data, size));
  const Node* root = document.document_node();
  QV_FUZZ_CHECK(root != nullptr && root->kind == NodeKind::document && root->parent == nullptr);

  std::unordered_set<const Node*> seen{root};
  std::vector<const Node*> todo;
  check_children(root, todo);
  while (!todo.empty()) {
    const Node* n = todo.back();
    todo.pop_back();
    QV_FUZZ_CHECK(seen.insert(n).second);
    if (n->kind != NodeKind::element) {
      QV_FUZZ_CHECK(n->first_child == nullptr);
      continue;
    }
    QV_FUZZ_CHECK(!n->name.empty());
    check_children(n, todo);
    if (const Node* contents = n->u.element.template_contents) {
      QV_FUZZ_CHECK(contents->kind == NodeKind::fragment && contents->parent == nullptr);
      QV_FUZZ_CHECK(seen.insert(contents).second);
      check_children(contents, todo);
    }
  }
  return 0;
}
