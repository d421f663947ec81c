#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "platform/web/html_node.hpp"

namespace qv::web::html {

// HTML "13.2.4.3 The stack of open elements", with what the tree builder asks of it answered
// without walking it: for every tag the topmost HTML element (and, apart, foreign element) of
// that name, and the topmost scope boundary and special element. A walk per token would make
// deep nesting quadratic: 200,000 nested divs ask 200,000 times whether a p element is in button
// scope.
//
// Elements sit in slots that keep their order but not their numbers: an element removed from the
// middle (the adoption agency does that on every run) leaves an empty slot instead of moving
// every element above it down, and the elements of each name, and the HTML elements, are linked
// slot to slot, so a removal costs the same however deep the stack. The scope boundaries and the
// special elements, which the adoption agency never removes, are kept as sorted lists of slots.
// Positions given out and taken in are counted without the empty slots, as the standard counts
// them.
class OpenElements {
 public:
  static constexpr std::ptrdiff_t npos = -1;

  enum class Scope : std::uint8_t { element, list_item, button, table };

  [[nodiscard]] bool empty() const { return slots_.empty(); }
  [[nodiscard]] std::size_t size() const { return slots_.size() - holes_; }
  [[nodiscard]] Node* at(std::size_t i) const { return slots_[slot_of(i)]; }
  [[nodiscard]] Node* current() const { return slots_.empty() ? nullptr : slots_.back(); }

  void push(Node* node);
  void pop();
  // Pops up to and including the topmost HTML element with the given tag.
  void pop_until(Tag tag);
  void pop_until_one_of(std::span<const Tag> tags);
  void pop_until_node(const Node* node);

  // Puts `node`, an element of the same name and namespace, in the place of the element at `i`.
  void replace(std::size_t i, Node* node);
  // Removes the element at `i`; the elements above keep their slots.
  void remove(std::size_t i);
  // Removes the element at `from` and puts `node`, an element of the same name and namespace,
  // immediately above the element at `to` (> from): step 21 of the adoption agency algorithm.
  // Costs time in proportion to the elements between the two, whatever lies above.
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
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // The linked lists an element may belong to: its name's, and that of all HTML elements.
  enum List : std::uint8_t { kByTag, kHtml, kListCount };
  struct Link {
    std::uint32_t below = kNone;
    std::uint32_t above = kNone;
  };
  struct Ends {
    std::uint32_t bottom = kNone;
    std::uint32_t top = kNone;
  };
  // The sorted lists of slots: scope boundaries, special elements, and special elements but
  // address, div and p.
  enum Class : std::uint8_t { kBoundary, kSpecial, kSpecialNotAdp, kClassCount };

  template <typename F>
  void for_each_list(const Node& n, F f);
  template <typename F>
  void for_each_class(const Node& n, F f);
  static bool shares_list(const Node& n, List list, const Node& like);
  void add_to_classes(std::uint32_t slot);
  void remove_from_classes(std::uint32_t slot);
  void link(std::uint32_t slot, List list, Ends& ends, std::uint32_t below);
  void unlink(std::uint32_t slot, List list, Ends& ends);
  void unlink_all(std::uint32_t slot);
  // Moves a linked element to a free slot, its neighbours' links following it.
  void relocate(std::uint32_t from, std::uint32_t to);
  void make_hole(std::uint32_t slot);
  void drop_top_slot();

  // Positions (without empty slots) and slots.
  [[nodiscard]] std::size_t slot_of(std::size_t i) const;
  [[nodiscard]] std::ptrdiff_t position(std::uint32_t slot) const;
  [[nodiscard]] std::uint32_t top_boundary_slot(Scope scope) const;
  [[nodiscard]] std::uint32_t top_html_slot(std::uint32_t tag) const;
  [[nodiscard]] std::uint32_t find_slot(const Node* node) const;
  void pop_to_slot(std::uint32_t slot);

  void left(Node* node) const {
    if (option_left_ != nullptr && node->is_html(Tag::option))
      option_left_(option_left_context_, node);
  }

  // Counts of filled slots, as a Fenwick tree: kept only while some slot is empty.
  void live_add(std::uint32_t slot, int delta);
  void live_append(bool filled);
  [[nodiscard]] std::size_t live_before(std::size_t slot) const;

  OptionLeft option_left_ = nullptr;
  void* option_left_context_ = nullptr;
  // In chunks, so that a deep stack grows without copying and touching its memory twice.
  std::deque<Node*> slots_;  // null: an empty slot (never the top one)
  std::deque<std::array<Link, kListCount>> links_;
  std::size_t holes_ = 0;
  std::vector<std::uint32_t> live_tree_;  // 1-based; empty while holes_ == 0
  std::vector<Ends> html_by_tag_;
  std::vector<Ends> foreign_by_tag_;
  Ends html_elements_;
  std::array<std::vector<std::uint32_t>, kClassCount> classes_;
};

// Whether an element is in the special category, and whether it is one of the boundaries of
// "has an element in scope".
[[nodiscard]] bool is_special(const Node& node);
[[nodiscard]] bool is_scope_boundary(const Node& node);

}  // namespace qv::web::html
