/*
 * Renders a node tree as the indented text of the html5lib-tests tree-construction format.
 * dump_tree walks the tree depth-first using its own stack, node_lines writes each node's line and
 * its sorted attribute lines, and line adds the "| " prefix with two spaces per level. A
 * template's contents appear under a "content" line, one level below the template and ahead of its
 * children.
 */
#include "platform/web/html_tree_dump.hpp"

#include <algorithm>
#include <vector>

namespace qv::web::html {
namespace {

void line(std::string& out, std::size_t depth, std::string_view text) {
  out += "| ";
  out.append(depth * 2, ' ');
  out += text;
  out += '\n';
}

// Only SVG and MathML elements get a prefix before their name; HTML elements print the bare name.
std::string_view designator(Namespace ns) {
  switch (ns) {
    case Namespace::svg:
      return "svg ";
    case Namespace::mathml:
      return "math ";
    case Namespace::html:
      break;
  }
  return "";
}

// Namespaced attributes print as prefix, space, local name (for example "xlink href"); other
// attributes print their stored name.
std::string attribute_name(const NodeAttribute& a) {
  switch (a.ns) {
    case AttributeNamespace::xlink:
      return "xlink " + std::string(a.local_name());
    case AttributeNamespace::xml:
      return "xml " + std::string(a.local_name());
    case AttributeNamespace::xmlns:
      return "xmlns " + std::string(a.local_name());
    case AttributeNamespace::none:
      break;
  }
  return std::string(a.name);
}

void node_lines(std::string& out, const Node* n, std::size_t depth) {
  switch (n->kind) {
    case NodeKind::doctype: {
      std::string s = "<!DOCTYPE " + std::string(n->name);
      const auto& d = n->u.doctype;
      const std::string_view pub =
          d.public_id ? std::string_view(d.public_id, d.public_id_size) : std::string_view();
      const std::string_view sys =
          d.system_id ? std::string_view(d.system_id, d.system_id_size) : std::string_view();
      // If either identifier exists, both are printed and the missing one shows as empty quotes: a
      // system id "x" alone gives <!DOCTYPE html "" "x">.
      if (d.public_id != nullptr || d.system_id != nullptr) {
        s += " \"" + std::string(pub) + "\" \"" + std::string(sys) + "\"";
      }
      line(out, depth, s + ">");
      return;
    }
    case NodeKind::element: {
      line(out, depth, "<" + std::string(designator(n->ns)) + std::string(n->name) + ">");
      std::vector<std::pair<std::string, std::string_view>> attrs;
      for (std::uint32_t i = 0; i < n->u.element.attribute_count; ++i) {
        const NodeAttribute& a = n->u.element.attributes[i];
        attrs.emplace_back(attribute_name(a), a.value);
      }
      // Pairs compare by printed name first, so a prefixed name like "xml lang" sorts by its full
      // text.
      std::sort(attrs.begin(), attrs.end());
      for (const auto& [name, value] : attrs) {
        line(out, depth + 1, name + "=\"" + std::string(value) + "\"");
      }
      return;
    }
    case NodeKind::text:
      line(out, depth, "\"" + std::string(n->text()) + "\"");
      return;
    case NodeKind::comment:
      line(out, depth, "<!-- " + std::string(n->text()) + " -->");
      return;
    // These kinds write no line of their own; dump_tree adds only their children.
    case NodeKind::document:
    case NodeKind::fragment:
      return;
  }
}

}  // namespace

std::string dump_tree(const Node* root) {
  std::string out;
  // An explicit stack instead of recursion: trees may be arbitrarily deep. A null node stands
  // for the "content" line of a template.
  struct Item {
    const Node* node;
    std::size_t depth;
  };
  std::vector<Item> todo;
  auto push_children = [&todo](const Node* parent, std::size_t depth) {
    const std::size_t mark = todo.size();
    for (const Node* c = parent->first_child; c != nullptr; c = c->next_sibling) {
      todo.push_back({c, depth});
    }
    // Reversing just the new items makes the first child pop first while entries already on the
    // stack stay below.
    std::reverse(todo.begin() + static_cast<std::ptrdiff_t>(mark), todo.end());
  };
  push_children(root, 0);
  while (!todo.empty()) {
    const Item item = todo.back();
    todo.pop_back();
    if (item.node == nullptr) {
      line(out, item.depth, "content");
      continue;
    }
    node_lines(out, item.node, item.depth);
    // Only elements are descended into, so children of any other kind are never visited.
    if (item.node->kind != NodeKind::element) continue;
    // Pushed in reverse: the template's "content" line and contents come before its children.
    push_children(item.node, item.depth + 1);
    if (const Node* contents = item.node->u.element.template_contents) {
      push_children(contents, item.depth + 2);
      todo.push_back({nullptr, item.depth + 1});
    }
  }
  return out;
}

}  // namespace qv::web::html
