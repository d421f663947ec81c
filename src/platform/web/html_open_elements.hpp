#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/web/html_node.hpp"

namespace qv::web::html {

// HTML "13.2.4.3 The stack of open elements", with what the tree builder asks of it answered
// without walking it: for every tag the positions of the HTML elements (and, apart, of the
// foreign elements) of that name, and the positions of the scope boundaries and of the special
// elements. A walk per token would make deep nesting quadratic: 200,000 nested divs ask 200,000
// times whether a p element is in button scope.
class OpenElements {
 public:
  static constexpr std::ptrdiff_t npos = -1;

  enum class Scope : std::uint8_t { element, list_item, button, table };

  [[nodiscard]] bool empty() const { return nodes_.empty(); }
  [[nodiscard]] std::size_t size() const { return nodes_.size(); }
  [[nodiscard]] Node* at(std::size_t i) const { return nodes_[i]; }
  [[nodiscard]] Node* current() const { return nodes_.empty() ? nullptr : nodes_.back(); }
  [[nodiscard]] std::span<Node* const> all() const { return nodes_; }

  void push(Node* node);
  void pop();
  // Pops up to and including the topmost HTML element with the given tag.
  void pop_until(Tag tag);
  void pop_until_one_of(std::span<const Tag> tags);
  void pop_until_node(const Node* node);

  // Changes anywhere in the stack: replace, remove or insert at a position. Each costs time in
  // proportion to the elements above the position.
  void replace(std::size_t i, Node* node);
  void remove(std::size_t i);
  void insert(std::size_t i, Node* node);
  // Removes the element at `from` and puts `node`, an element of the same name and namespace,
  // at `to` (> from), moving those between down by one: step 21 of the adoption agency
  // algorithm. Costs time in proportion to to - from, whatever lies above.
  void move_replacing(std::size_t from, std::size_t to, Node* node);

  // Position of the topmost HTML element with this tag, or npos.
  [[nodiscard]] std::ptrdiff_t top_html(std::uint32_t tag) const;
  [[nodiscard]] std::ptrdiff_t top_html(Tag tag) const {
    return top_html(static_cast<std::uint32_t>(tag));
  }
  // Position of the topmost SVG or MathML element with this (lower-cased) tag, or npos.
  [[nodiscard]] std::ptrdiff_t top_foreign(std::uint32_t tag) const;
  [[nodiscard]] std::ptrdiff_t top_html_element() const;
  // The topmost special element ("13.2.4.3": the special category), or npos; and the topmost
  // one that is not an address, div or p element.
  [[nodiscard]] std::ptrdiff_t top_special() const;
  [[nodiscard]] std::ptrdiff_t top_special_not_adp() const;
  // Position of a given node, or npos.
  [[nodiscard]] std::ptrdiff_t find(const Node* node) const;

  // "has an element in the specific scope": the topmost HTML element with the tag lies above
  // every element of the scope's boundary list (or is one itself).
  [[nodiscard]] bool in_scope(Tag tag, Scope scope = Scope::element) const;
  [[nodiscard]] bool in_scope_any(std::span<const Tag> tags, Scope scope = Scope::element) const;
  [[nodiscard]] bool node_in_scope(const Node* node, Scope scope = Scope::element) const;

  [[nodiscard]] bool contains_html(Tag tag) const { return top_html(tag) != npos; }

  // Called with each HTML option element that leaves the stack, popped or removed.
  using OptionLeft = void (*)(void* context, Node* option);
  void on_option_left(OptionLeft callback, void* context) {
    option_left_ = callback;
    option_left_context_ = context;
  }

 private:
  template <typename F>
  void for_each_index(const Node& n, F f);
  void index(std::size_t i);
  void unindex(std::size_t i);
  // Takes the positions from `i` up out of the indexes, and puts them back.
  void unwind(std::size_t i);
  void rewind(std::size_t i);
  [[nodiscard]] std::ptrdiff_t top_boundary(Scope scope) const;

  void left(Node* node) const {
    if (option_left_ != nullptr && node->is_html(Tag::option))
      option_left_(option_left_context_, node);
  }

  OptionLeft option_left_ = nullptr;
  void* option_left_context_ = nullptr;
  std::vector<Node*> nodes_;
  std::vector<std::vector<std::uint32_t>> html_by_tag_;
  std::vector<std::vector<std::uint32_t>> foreign_by_tag_;
  std::vector<std::uint32_t> html_elements_;
  std::vector<std::uint32_t> element_boundaries_;  // the boundary list of "in scope"
  std::vector<std::uint32_t> special_;
  std::vector<std::uint32_t> special_not_adp_;
};

// Whether an element is in the special category, and whether it is one of the boundaries of
// "has an element in scope".
[[nodiscard]] bool is_special(const Node& node);
[[nodiscard]] bool is_scope_boundary(const Node& node);

}  // namespace qv::web::html
