// Matching selectors against the parsed tree, by Selectors Level 4.
#include <gumbo.h>

#include <algorithm>
#include <array>

#include "platform/web/css_selector.hpp"

namespace qv::web {
namespace {

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return ascii_lower(x) == ascii_lower(y);
         });
}

bool ascii_icontains(std::string_view haystack, std::string_view needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                     [](char x, char y) { return ascii_lower(x) == ascii_lower(y); }) !=
         haystack.end();
}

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

// The element's local name as the tree stores it: lower case, except the SVG names that the
// HTML parser gives their mixed case ("foreignObject").
std::string_view local_name(const GumboNode* node, std::string& scratch) {
  const GumboElement& e = node->v.element;
  GumboStringPiece original = e.original_tag;
  gumbo_tag_from_original_text(&original);
  if (e.tag_namespace == GUMBO_NAMESPACE_SVG) {
    if (const char* svg = gumbo_normalize_svg_tagname(&original)) return svg;
  }
  if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
  scratch.assign(original.data, original.length);
  for (char& c : scratch) c = ascii_lower(c);
  return scratch;
}

// Selectors 4, 5.1 Type selector: "case-insensitive for HTML elements in HTML documents";
// other elements compare their local name exactly.
bool type_matches(const CompoundSelector& compound, const GumboNode* node) {
  if (!compound.type) return true;
  const GumboElement& e = node->v.element;
  // Known names map to one tag number whatever their case or namespace, so two numbers that
  // differ, or a known name against an unknown one, can never match.
  if (compound.tag != GUMBO_TAG_UNKNOWN && static_cast<int>(e.tag) != compound.tag) return false;
  if (e.tag_namespace == GUMBO_NAMESPACE_HTML && compound.tag != GUMBO_TAG_UNKNOWN) return true;
  std::string scratch;
  const std::string_view name = local_name(node, scratch);
  return e.tag_namespace == GUMBO_NAMESPACE_HTML ? ascii_iequal(name, compound.type_lower)
                                                 : name == *compound.type;
}

bool is_attr_whitespace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Selectors 4, 6.1 and 6.2: the value matchers.
bool value_matches(const AttributeSelector& sel, std::string_view value, bool fold_case) {
  const std::string_view want = sel.value;
  auto equal = [&](std::string_view a, std::string_view b) {
    return fold_case ? ascii_iequal(a, b) : a == b;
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

bool attribute_matches(const AttributeSelector& sel, const GumboNode* node) {
  const GumboElement& e = node->v.element;
  const bool html = e.tag_namespace == GUMBO_NAMESPACE_HTML;
  for (unsigned i = 0; i < e.attributes.length; ++i) {
    const auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
    // Attribute names compare ASCII case-insensitively on HTML elements only.
    if (html ? !ascii_iequal(a->name, sel.name_lower) : std::string_view(a->name) != sel.name)
      continue;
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

bool compound_matches(const CompoundSelector& compound, const GumboNode* node) {
  if (!type_matches(compound, node)) return false;
  return std::all_of(compound.attributes.begin(), compound.attributes.end(),
                     [&](const AttributeSelector& a) { return attribute_matches(a, node); });
}

// Selectors 4, 3.1: a complex selector is matched from its rightmost compound against the
// element, then leftwards through each combinator's relation. Recursion depth is the number of
// compounds in the selector, not the depth of the tree.
bool complex_matches(const ComplexSelector& s, std::size_t i, HtmlElement e) {
  if (!compound_matches(s.compounds[i], e.node())) return false;
  if (i == 0) return true;
  switch (s.combinators[i - 1]) {
    case Combinator::child: {
      const auto p = e.parent();
      return p && complex_matches(s, i - 1, *p);
    }
    case Combinator::descendant:
      for (auto p = e.parent(); p; p = p->parent()) {
        if (complex_matches(s, i - 1, *p)) return true;
      }
      return false;
    case Combinator::next_sibling: {
      const auto p = e.previous_sibling();
      return p && complex_matches(s, i - 1, *p);
    }
    case Combinator::subsequent_sibling:
      for (auto p = e.previous_sibling(); p; p = p->previous_sibling()) {
        if (complex_matches(s, i - 1, *p)) return true;
      }
      return false;
  }
  return false;
}

}  // namespace

bool matches(const SelectorList& selector, HtmlElement element) {
  // "A selector list ... represents any element represented by any of the selectors in it."
  return std::any_of(selector.selectors.begin(), selector.selectors.end(),
                     [&](const ComplexSelector& s) {
                       return complex_matches(s, s.compounds.size() - 1, element);
                     });
}

std::optional<HtmlElement> select_next(const HtmlDocument& document, const SelectorList& selector,
                                       std::optional<HtmlElement> after) {
  const GumboNode* from = after ? after->node() : document.document_node();
  for (const GumboNode* n = next_element(from); n != nullptr; n = next_element(n)) {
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
