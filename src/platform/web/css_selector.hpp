#pragma once
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/html_document.hpp"

namespace qv::web {

// A small CSS selector engine over HtmlDocument: type and universal selectors, attribute
// selectors with every matcher and the i / s flags, compound selectors, the descendant, child
// (>), next-sibling (+) and subsequent-sibling (~) combinators, and selector lists. Any other
// selector syntax is refused when the text is parsed.

enum class AttributeMatcher {
  exists,      // [a]
  equals,      // [a=v]
  includes,    // [a~=v]
  dash_match,  // [a|=v]
  prefix,      // [a^=v]
  suffix,      // [a$=v]
  substring,   // [a*=v]
};

enum class CaseFlag { none, insensitive, sensitive };

struct AttributeSelector {
  std::string name;        // as written, for elements outside the HTML namespace
  std::string name_lower;  // ASCII-lower-cased, for HTML elements
  AttributeMatcher matcher = AttributeMatcher::exists;
  std::string value;
  CaseFlag flag = CaseFlag::none;
};

struct CompoundSelector {
  std::optional<std::string> type;  // as written; nothing for "*" or when absent
  std::string type_lower;
  int tag = -1;  // the tree's tag number for type_lower when the name is a known one, else -1
  std::vector<AttributeSelector> attributes;
};

enum class Combinator { descendant, child, next_sibling, subsequent_sibling };

struct ComplexSelector {
  std::vector<CompoundSelector> compounds;  // left to right
  std::vector<Combinator> combinators;      // combinators[i] joins compounds[i] and [i + 1]
};

struct SelectorList {
  std::vector<ComplexSelector> selectors;
};

struct SelectorError {
  std::size_t offset;  // byte offset in the selector text where parsing stopped
  std::string message;
};

[[nodiscard]] std::expected<SelectorList, SelectorError> parse_selector(std::string_view text);

[[nodiscard]] bool matches(const SelectorList& selector, HtmlElement element);

// The first matching element after `after` in document order, or from the start of the document
// when `after` is nothing; walking stops at the first match.
[[nodiscard]] std::optional<HtmlElement> select_next(const HtmlDocument& document,
                                                     const SelectorList& selector,
                                                     std::optional<HtmlElement> after = {});

[[nodiscard]] inline std::optional<HtmlElement> select_first(const HtmlDocument& document,
                                                             const SelectorList& selector) {
  return select_next(document, selector);
}

// Every matching element, in document order.
[[nodiscard]] std::vector<HtmlElement> select_all(const HtmlDocument& document,
                                                  const SelectorList& selector);

}  // namespace qv::web
