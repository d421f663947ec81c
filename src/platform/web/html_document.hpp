#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qv::web {

namespace html {
struct Node;
}

// A view of one element of an HtmlDocument; valid while the document lives.
class HtmlElement {
 public:
  explicit HtmlElement(const html::Node* node) : node_(node) {}

  [[nodiscard]] const html::Node* node() const { return node_; }
  [[nodiscard]] bool is_html() const;

  // The value of the attribute `name` (lower-case for HTML elements, as the parser stores it);
  // nothing when the element has no such attribute, an empty text when its value is empty.
  [[nodiscard]] std::optional<std::string_view> attribute(std::string_view name) const;

  // The text of all descendant text nodes, concatenated in document order.
  [[nodiscard]] std::string text() const;

  [[nodiscard]] std::optional<HtmlElement> parent() const;
  [[nodiscard]] std::optional<HtmlElement> previous_sibling() const;

  friend bool operator==(HtmlElement a, HtmlElement b) { return a.node_ == b.node_; }

 private:
  const html::Node* node_;
};

// The first element after `node` in document order (pre-order), or nothing at the end. Template
// contents are not part of the document tree and are never reached.
[[nodiscard]] const html::Node* next_element(const html::Node* node);

struct ParseOptions {
  // With false, the text of script elements is not kept: the tree is otherwise the same, and
  // script elements have no children. Nothing else in the tree depends on script contents.
  bool keep_script_text = true;
};

// A whole HTML document parsed by the HTML standard's rules. Parsing never fails: any byte
// sequence yields a tree (invalid UTF-8 becomes U+FFFD). The tree lives in one arena that is
// released in one go with the document.
class HtmlDocument {
 public:
  [[nodiscard]] static HtmlDocument parse(std::string_view html, ParseOptions options = {});

  HtmlDocument(HtmlDocument&&) noexcept;
  HtmlDocument& operator=(HtmlDocument&&) noexcept;
  ~HtmlDocument();

  // The document node; its element descendants are what selectors run over.
  [[nodiscard]] const html::Node* document_node() const;
  // Bytes the parse took from the arena (tree and texts).
  [[nodiscard]] std::size_t arena_bytes() const;

 private:
  struct Impl;
  explicit HtmlDocument(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qv::web
