/*
 * Gives read access to a parsed HTML tree whose nodes all live in one arena. parse builds the tree
 * into an Impl that owns the arena, and HtmlElement and next_element only hold or return pointers
 * into it. The walks step through the tree with next_node instead of recursing.
 */
#include "platform/web/html_document.hpp"

#include <algorithm>

#include "platform/web/ascii.hpp"
#include "platform/web/html_arena.hpp"
#include "platform/web/html_node.hpp"
#include "platform/web/html_tree_builder.hpp"

namespace qv::web {
namespace {

using html::Node;
using html::NodeKind;

// The next node in pre-order below `root`, without recursion: no depth of nesting may exhaust
// the stack.
const Node* next_node(const Node* n, const Node* root) {
  // The walk goes down to a child first, otherwise climbs until an ancestor has a next sibling; it
  // stops on reaching root, so root's own siblings are never visited.
  if (n->first_child != nullptr) return n->first_child;
  while (n != root && n != nullptr) {
    if (n->next_sibling != nullptr) return n->next_sibling;
    n = n->parent;
  }
  return nullptr;
}

}  // namespace

bool HtmlElement::is_html() const {
  return node_->ns == html::Namespace::html;
}

std::optional<std::string_view> HtmlElement::attribute(std::string_view name) const {
  const auto& e = node_->u.element;
  // Names compare ASCII case-insensitively, and the first matching attribute wins.
  for (std::uint32_t i = 0; i < e.attribute_count; ++i) {
    if (ascii_iequals(e.attributes[i].name, name)) return e.attributes[i].value;
  }
  return std::nullopt;
}

std::string HtmlElement::text() const {
  std::string out;
  // The walk starts at the first descendant and follows only first_child links, so
  // template_contents is never entered.
  for (const Node* n = next_node(node_, node_); n != nullptr; n = next_node(n, node_)) {
    if (n->kind == NodeKind::text) out += n->text();
  }
  return out;
}

std::optional<HtmlElement> HtmlElement::parent() const {
  const Node* p = node_->parent;
  // A document or fragment parent gives nothing.
  if (p == nullptr || p->kind != NodeKind::element) return std::nullopt;
  return HtmlElement(p);
}

std::optional<HtmlElement> HtmlElement::previous_sibling() const {
  // Text and comment siblings are skipped.
  for (const Node* s = node_->previous_sibling; s != nullptr; s = s->previous_sibling) {
    if (s->kind == NodeKind::element) return HtmlElement(s);
  }
  return std::nullopt;
}

const Node* next_element(const Node* node) {
  // With a null root the climb only ends above the top node, so the walk runs to the end of the
  // whole tree.
  for (const Node* n = next_node(node, nullptr); n != nullptr; n = next_node(n, nullptr)) {
    if (n->kind == NodeKind::element) return n;
  }
  return nullptr;
}

// The unique_ptr keeps the arena at one address when an HtmlDocument is moved, so pointers into
// the tree stay valid.
struct HtmlDocument::Impl {
  html::Arena arena;
  Node* document = nullptr;
};

HtmlDocument::HtmlDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

HtmlDocument HtmlDocument::parse(std::string_view html, ParseOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->document =
      html::build_tree(html, impl->arena, {.keep_script_text = options.keep_script_text});
  return HtmlDocument(std::move(impl));
}

const Node* HtmlDocument::document_node() const {
  return impl_->document;
}

std::size_t HtmlDocument::arena_bytes() const {
  return impl_->arena.used();
}

}  // namespace qv::web
