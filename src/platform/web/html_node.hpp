#pragma once
#include <cstdint>
#include <string_view>

#include "platform/web/html_tag.hpp"

// The parsed tree. Every node, attribute and text lives in the document's arena; views stay
// valid as long as the document.
namespace qv::web::html {

enum class NodeKind : std::uint8_t { document, fragment, doctype, element, text, comment };

enum class Namespace : std::uint8_t { html, svg, mathml };

// The namespaces that "adjust foreign attributes" puts attributes in; none for all others.
enum class AttributeNamespace : std::uint8_t { none, xlink, xml, xmlns };

struct NodeAttribute {
  // The qualified name: lower case on HTML elements, with the case the standard restores on
  // SVG and MathML ones ("viewBox", "xlink:href").
  std::string_view name;
  std::string_view value;
  AttributeNamespace ns = AttributeNamespace::none;
  std::uint8_t local_offset = 0;  // where the local name starts in `name` ("href" in "xlink:href")

  [[nodiscard]] std::string_view local_name() const { return name.substr(local_offset); }
};

// Bits of Node::flags the parser keeps while it builds the tree.
enum NodeFlag : std::uint8_t {
  kOnOpenStack = 1,           // on the stack of open elements
  kInFormattingList = 2,      // in the list of active formatting elements
  kHtmlIntegrationPoint = 4,  // a MathML annotation-xml element that is one
};

struct Node {
  NodeKind kind = NodeKind::element;
  Namespace ns = Namespace::html;
  std::uint8_t flags = 0;
  // Elements: the tag number of the ASCII-lower-cased local name (see html_tag.hpp), in every
  // namespace; the namespace tells an SVG "title" from an HTML one.
  std::uint32_t tag = 0;

  Node* parent = nullptr;
  Node* first_child = nullptr;
  Node* last_child = nullptr;
  Node* previous_sibling = nullptr;
  Node* next_sibling = nullptr;

  // Elements: the local name ("div", "foreignObject"); doctypes: the name.
  std::string_view name;
  // Text and comments: the data, which grows in place while the parser appends to it.
  const char* data = nullptr;
  std::uint32_t size = 0;
  std::uint32_t capacity = 0;

  union {
    struct {
      const NodeAttribute* attributes;
      std::uint32_t attribute_count;
      // A template element's contents: a fragment outside the document tree, as the DOM has it,
      // so that walks over the document never enter it.
      Node* template_contents;
    } element;
    struct {
      // Absent identifiers are null views; present ones are never null, even when empty.
      const char* public_id;
      const char* system_id;
      std::uint32_t public_id_size;
      std::uint32_t system_id_size;
    } doctype;
  } u = {};

  [[nodiscard]] bool is(Namespace n, Tag t) const {
    return kind == NodeKind::element && ns == n && tag == static_cast<std::uint32_t>(t);
  }
  [[nodiscard]] bool is_html(Tag t) const { return is(Namespace::html, t); }
  [[nodiscard]] std::string_view text() const { return {data, size}; }
};

}  // namespace qv::web::html
