// The stack of open elements against a plain vector walked the slow way: random pushes, pops,
// removals from the middle and adoption-agency moves, every answer compared after each step.
#include "platform/web/html_open_elements.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <random>
#include <vector>

namespace qv::web::html {
namespace {

using Scope = OpenElements::Scope;
// The value the stack's lookups return when nothing matches. The model returns the same value so
// results can be compared directly.
constexpr std::ptrdiff_t npos = OpenElements::npos;

// Node::tag and the foreign lookups take plain integers, so Tag values are converted before
// comparing.
std::uint32_t id(Tag t) {
  return static_cast<std::uint32_t>(t);
}

// The names the walks below look at: scope boundaries, special elements, formatting elements and
// ordinary ones, in HTML and in the foreign namespaces.
struct Name {
  Namespace ns;
  Tag tag;
};
// The same tag appears in more than one namespace, such as b in HTML and MathML, so HTML lookups
// must skip foreign elements and foreign lookups must skip HTML ones.
constexpr std::array kNames = {
    Name{Namespace::html, Tag::b},      Name{Namespace::html, Tag::span},
    Name{Namespace::html, Tag::div},    Name{Namespace::html, Tag::p},
    Name{Namespace::html, Tag::table},  Name{Namespace::html, Tag::template_},
    Name{Namespace::html, Tag::td},     Name{Namespace::html, Tag::ol},
    Name{Namespace::html, Tag::button}, Name{Namespace::html, Tag::li},
    Name{Namespace::html, Tag::option}, Name{Namespace::svg, Tag::title},
    Name{Namespace::svg, Tag::svg},     Name{Namespace::mathml, Tag::mi},
    Name{Namespace::mathml, Tag::b},
};
constexpr std::array kScopes = {Scope::element, Scope::list_item, Scope::button, Scope::table};

// The standard's definitions, walking the stack from the current node down.
struct Model {
  // nodes[0] is the bottom of the stack and back() is the current node.
  std::vector<Node*> nodes;

  // Index of the topmost node that satisfies the predicate, or npos. For nodes html, div, b, div
  // looking for div, the answer is 3.
  std::ptrdiff_t top_where(auto predicate) const {
    for (std::size_t i = nodes.size(); i > 0; --i) {
      if (predicate(*nodes[i - 1])) return static_cast<std::ptrdiff_t>(i - 1);
    }
    return npos;
  }
  std::ptrdiff_t top_html(std::uint32_t tag) const {
    return top_where([&](const Node& n) { return n.ns == Namespace::html && n.tag == tag; });
  }
  // Any non-HTML namespace counts, so an SVG or MathML node with the tag matches alike.
  std::ptrdiff_t top_foreign(std::uint32_t tag) const {
    return top_where([&](const Node& n) { return n.ns != Namespace::html && n.tag == tag; });
  }
  // The tag test comes before the boundary test, so an element that is itself a boundary is still
  // found. For example, asking for table in table scope with a table on top returns true. Table
  // scope stops only at html, table and template. The other scopes also stop at is_scope_boundary,
  // with ol and ul added for list items and button for buttons.
  bool in_scope(Tag tag, Scope scope) const {
    for (std::size_t i = nodes.size(); i > 0; --i) {
      const Node& n = *nodes[i - 1];
      if (n.is_html(tag)) return true;
      const bool boundary =
          scope == Scope::table
              ? n.is_html(Tag::html) || n.is_html(Tag::table) || n.is_html(Tag::template_)
              : is_scope_boundary(n) ||
                    (scope == Scope::list_item && (n.is_html(Tag::ol) || n.is_html(Tag::ul))) ||
                    (scope == Scope::button && n.is_html(Tag::button));
      if (boundary) return false;
    }
    // Reached only when the walk passes the bottom without a match or a boundary, as on an empty
    // stack.
    return false;
  }
};

// Compares the stack with the model on every query. Sizes and entries are ASSERTed first, since a
// length mismatch would make the later comparisons misleading.
void expect_same(const OpenElements& stack, const Model& model, const std::deque<Node>& all) {
  ASSERT_EQ(stack.size(), model.nodes.size());
  for (std::size_t i = 0; i < model.nodes.size(); ++i) ASSERT_EQ(stack.at(i), model.nodes[i]) << i;
  EXPECT_EQ(stack.current(), model.nodes.empty() ? nullptr : model.nodes.back());
  for (const Name& name : kNames) {
    EXPECT_EQ(stack.top_html(name.tag), model.top_html(id(name.tag)));
    EXPECT_EQ(stack.top_foreign(id(name.tag)), model.top_foreign(id(name.tag)));
    for (const Scope scope : kScopes) {
      EXPECT_EQ(stack.in_scope(name.tag, scope), model.in_scope(name.tag, scope));
    }
  }
  EXPECT_EQ(stack.top_html_element(),
            model.top_where([](const Node& n) { return n.ns == Namespace::html; }));
  EXPECT_EQ(stack.top_special(), model.top_where([](const Node& n) { return is_special(n); }));
  EXPECT_EQ(stack.top_special_not_adp(), model.top_where([](const Node& n) {
    return is_special(n) && !n.is_html(Tag::address) && !n.is_html(Tag::div) && !n.is_html(Tag::p);
  }));
  // Every node ever made is checked, including popped, removed and replaced ones, so a stale entry
  // still reported by find shows up.
  for (const Node& n : all) {
    const auto it = std::find(model.nodes.begin(), model.nodes.end(), &n);
    EXPECT_EQ(stack.find(&n), it == model.nodes.end() ? npos : it - model.nodes.begin());
  }
}

TEST(HtmlOpenElements, AgreesWithAWalkOfThePlainStackThroughRandomEdits) {
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const auto pick = [&](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // Stack and model keep raw Node pointers; a deque's emplace_back keeps earlier elements in
    // place, where a growing vector would move them.
    std::deque<Node> all;  // stable addresses
    const auto make = [&](Namespace ns, std::uint32_t tag) -> Node* {
      Node& n = all.emplace_back();
      n.ns = ns;
      n.tag = tag;
      return &n;
    };
    OpenElements stack;
    Model model;
    // Removals and moves never touch index 0, and pops run only with at least three entries, so
    // the bottom stays an html element until the final drain. replace may swap it for a fresh html
    // node.
    Node* html = make(Namespace::html, id(Tag::html));
    stack.push(html);
    model.nodes.push_back(html);
    for (int step = 0; step < 600; ++step) {
      const std::size_t size = model.nodes.size();
      const std::size_t action = pick(10);
      // Pushes happen 40% of the time, and always below three entries. That floor keeps the ranges
      // for remove and move below non-empty.
      if (action < 4 || size < 3) {
        const Name& name = kNames[pick(kNames.size())];
        Node* n = make(name.ns, id(name.tag));
        stack.push(n);
        model.nodes.push_back(n);
      } else if (action == 4) {
        stack.pop();
        model.nodes.pop_back();
      } else if (action < 7) {
        const std::size_t i = 1 + pick(size - 1);
        stack.remove(i);
        model.nodes.erase(model.nodes.begin() + static_cast<std::ptrdiff_t>(i));
      } else if (action == 7) {
        // The replacement copies namespace and tag, so only identity changes; find must then give
        // npos for the old node.
        const std::size_t i = pick(size);
        Node* n = make(model.nodes[i]->ns, model.nodes[i]->tag);
        stack.replace(i, n);
        model.nodes[i] = n;
      } else {
        // The adoption agency's step 21: the element at `from` leaves, a clone of it goes right
        // above the element at `to`.
        const std::size_t from = 1 + pick(size - 2);
        const std::size_t to = from + 1 + pick(std::min<std::size_t>(size - from - 1, 5));
        Node* n = make(model.nodes[from]->ns, model.nodes[from]->tag);
        stack.move_replacing(from, to, n);
        model.nodes.erase(model.nodes.begin() + static_cast<std::ptrdiff_t>(from));
        model.nodes.insert(model.nodes.begin() + static_cast<std::ptrdiff_t>(to), n);
      }
      expect_same(stack, model, all);
      // ASSERT failures inside expect_same only return from the helper, so the test stops here.
      // Otherwise every later step would repeat the first divergence.
      if (HasFailure()) return;
    }
    // Popping everything leaves nothing behind, empty slots included.
    while (!model.nodes.empty()) {
      stack.pop();
      model.nodes.pop_back();
    }
    expect_same(stack, model, all);
    EXPECT_TRUE(stack.empty());
  }
}

}  // namespace
}  // namespace qv::web::html
