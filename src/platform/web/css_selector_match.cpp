// Matching selectors against the parsed tree, by Selectors Level 4.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <unordered_set>
#include <utility>

#include "platform/web/ascii.hpp"
#include "platform/web/css_selector.hpp"
#include "platform/web/html_node.hpp"

namespace qv::web {
namespace {

// HTML, "Case-sensitivity of selectors": attribute selectors on these attributes of HTML
// elements compare values ASCII case-insensitively unless the `s` flag says otherwise.
bool has_case_insensitive_value(std::string_view name) {
  static constexpr std::array<std::string_view, 46> kNames = {
      "accept",     "accept-charset", "align",     "alink",    "axis",     "bgcolor", "charset",
      "checked",    "clear",          "codetype",  "color",    "compact",  "declare", "defer",
      "dir",        "direction",      "disabled",  "enctype",  "face",     "frame",   "hreflang",
      "http-equiv", "lang",           "language",  "link",     "media",    "method",  "multiple",
      "nohref",     "noresize",       "noshade",   "nowrap",   "readonly", "rel",     "rev",
      "rules",      "scope",          "scrolling", "selected", "shape",    "target",  "text",
      "type",       "valign",         "valuetype", "vlink"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// Selectors 4, 5.1 Type selector: "case-insensitive for HTML elements in HTML documents";
// other elements compare their local name exactly. The tree stores local names lower case,
// except the SVG names that the HTML parser gives their mixed case ("foreignObject").
bool type_matches(const CompoundSelector& compound, const html::Node* node) {
  if (!compound.type) return true;
  const bool html = node->ns == html::Namespace::html;
  // Known names have one tag number whatever their case or namespace, so two numbers that
  // differ can never match.
  if (compound.tag >= 0) {
    if (node->tag != static_cast<std::uint32_t>(compound.tag)) return false;
    if (html) return true;
  }
  return html ? ascii_iequals(node->name, compound.type_lower) : node->name == *compound.type;
}

bool is_attr_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Selectors 4, 6.1 and 6.2: the value matchers.
bool value_matches(const AttributeSelector& sel, std::string_view value, bool fold_case) {
  const std::string_view want = sel.value;
  auto equal = [&](std::string_view a, std::string_view b) {
    return fold_case ? ascii_iequals(a, b) : a == b;
  };
  switch (sel.matcher) {
    case AttributeMatcher::exists:
      return true;
    case AttributeMatcher::equals:
      // "[att=val] Represents an element with the att attribute whose value is exactly "val"."
      return equal(value, want);
    case AttributeMatcher::includes: {
      // "[att~=val] ... whose value is a whitespace-separated list of words, one of which is
      // exactly "val". If "val" contains whitespace, it will never represent anything ...
      // If "val" is the empty string, it will never represent anything either."
      if (want.empty() || std::any_of(want.begin(), want.end(), is_attr_whitespace)) return false;
      std::size_t i = 0;
      while (i < value.size()) {
        while (i < value.size() && is_attr_whitespace(value[i])) ++i;
        std::size_t j = i;
        while (j < value.size() && !is_attr_whitespace(value[j])) ++j;
        if (j > i && equal(value.substr(i, j - i), want)) return true;
        i = j;
      }
      return false;
    }
    case AttributeMatcher::dash_match:
      // "[att|=val] ... whose value either being exactly "val" or beginning with "val"
      // immediately followed by "-" (U+002D)."
      return equal(value, want) || (value.size() > want.size() && value[want.size()] == '-' &&
                                    equal(value.substr(0, want.size()), want));
    case AttributeMatcher::prefix:
      // "[att^=val] ... whose value begins with the prefix "val". If "val" is the empty
      // string then the selector does not represent anything." Likewise for $= and *=.
      return !want.empty() && value.size() >= want.size() &&
             equal(value.substr(0, want.size()), want);
    case AttributeMatcher::suffix:
      return !want.empty() && value.size() >= want.size() &&
             equal(value.substr(value.size() - want.size()), want);
    case AttributeMatcher::substring:
      return !want.empty() && (fold_case ? ascii_icontains(value, want)
                                         : value.find(want) != std::string_view::npos);
  }
  return false;
}

bool attribute_matches(const AttributeSelector& sel, const html::Node* node) {
  const auto& e = node->u.element;
  const bool html = node->ns == html::Namespace::html;
  for (std::uint32_t i = 0; i < e.attribute_count; ++i) {
    const html::NodeAttribute* a = &e.attributes[i];
    // Attribute names compare ASCII case-insensitively on HTML elements only.
    if (html ? !ascii_iequals(a->name, sel.name_lower) : a->name != sel.name) continue;
    bool fold_case = false;
    if (sel.flag == CaseFlag::insensitive) {
      fold_case = true;
    } else if (sel.flag == CaseFlag::none) {
      fold_case = html && has_case_insensitive_value(sel.name_lower);
    }
    return value_matches(sel, a->value, fold_case);
  }
  return false;
}

bool compound_matches(const CompoundSelector& compound, const html::Node* node) {
  if (!type_matches(compound, node)) return false;
  return std::all_of(compound.attributes.begin(), compound.attributes.end(),
                     [&](const AttributeSelector& a) { return attribute_matches(a, node); });
}

// The first element the combinator relates `e` to, reading leftwards ("e's parent" for the
// child and descendant combinators, "e's previous sibling" for the sibling ones), and the next
// one after `c` for the combinators that allow several.
const html::Node* first_related(Combinator c, HtmlElement e) {
  const auto r =
      c == Combinator::child || c == Combinator::descendant ? e.parent() : e.previous_sibling();
  return r ? r->node() : nullptr;
}

const html::Node* next_related(Combinator c, HtmlElement candidate) {
  if (c == Combinator::descendant) return first_related(c, candidate);
  if (c == Combinator::subsequent_sibling) return first_related(c, candidate);
  return nullptr;
}

// Selectors 4, 3.1: a complex selector is matched from its rightmost compound against the
// element, then leftwards through each combinator's relation, trying every related element
// where the combinator allows several. The search runs on an explicit stack, and remembers
// the (compound, element) pairs that failed so that none is tried twice: neither the depth of
// the tree nor a selector built to backtrack can make it exhaust the stack or take exponential
// time.
bool complex_matches(const ComplexSelector& s, HtmlElement e) {
  const std::size_t last = s.compounds.size() - 1;
  if (!compound_matches(s.compounds[last], e.node())) return false;
  if (last == 0) return true;
  struct Frame {
    std::size_t i;  // compound matched by `node`
    const html::Node* node;
    const html::Node* candidate;  // next element to try for compound i - 1
  };
  std::vector<Frame> stack{{last, e.node(), first_related(s.combinators[last - 1], e)}};
  using Key = std::pair<std::size_t, const html::Node*>;
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.second) * 31 + k.first;
    }
  };
  std::unordered_set<Key, KeyHash> failed;
  auto key = [](std::size_t i, const html::Node* n) { return Key{i, n}; };
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.candidate == nullptr) {
      failed.insert(key(f.i, f.node));
      stack.pop_back();
      continue;
    }
    const html::Node* c = f.candidate;
    const Combinator combinator = s.combinators[f.i - 1];
    f.candidate = next_related(combinator, HtmlElement(c));
    const std::size_t j = f.i - 1;
    if (!compound_matches(s.compounds[j], c)) continue;
    if (j == 0) return true;
    if (failed.contains(key(j, c))) continue;
    stack.push_back({j, c, first_related(s.combinators[j - 1], HtmlElement(c))});
  }
  return false;
}

}  // namespace

bool matches(const SelectorList& selector, HtmlElement element) {
  // "A selector list ... represents any element represented by any of the selectors in it."
  return std::any_of(selector.selectors.begin(), selector.selectors.end(),
                     [&](const ComplexSelector& s) { return complex_matches(s, element); });
}

std::optional<HtmlElement> select_next(const HtmlDocument& document, const SelectorList& selector,
                                       std::optional<HtmlElement> after) {
  const html::Node* from = after ? after->node() : document.document_node();
  for (const html::Node* n = next_element(from); n != nullptr; n = next_element(n)) {
    if (matches(selector, HtmlElement(n))) return HtmlElement(n);
  }
  return std::nullopt;
}

std::vector<HtmlElement> select_all(const HtmlDocument& document, const SelectorList& selector) {
  std::vector<HtmlElement> out;
  for (auto e = select_next(document, selector); e; e = select_next(document, selector, e)) {
    out.push_back(*e);
  }
  return out;
}

}  // namespace qv::web
