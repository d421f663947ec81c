/*
 * Checks the CSS selector engine against HTML parsed by HtmlDocument. parse_selector turns text
 * into a selector list or an error. select_all, select_first and select_next walk a parsed
 * document and yield matching elements in document order. Most cases parse one shared fixture, run
 * a selector and compare the space-joined id attributes of the matches, so one string states both
 * which elements match and in what order. Further tests cover how escapes, strings and comments
 * reach attribute values, which texts are refused, how attributes and text read back decoded, and
 * that very deep trees still parse and match.
 */
#include "platform/web/css_selector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/web/html_document.hpp"

namespace qv::web {
namespace {

// Each element has its own id so matches can be named. The meta inside the template and the
// foreignObject inside svg test template contents and case-kept SVG names. m1's empty content and
// p2's empty title test empty values as distinct from absent ones.
constexpr std::string_view kFixture = R"(<!DOCTYPE html><html><head>
<meta id=m1 property="og:title" content="">
<meta id=m2 name="Description" content="a &amp; b">
<title id=t>Hello &lt;you&gt;</title>
</head><body>
<div id=d1 class="card big" lang="en-US" data-x="Hello World">
  <p id=p1 title="abc">one</p>
  <p id=p2 title="">two</p>
  <span id=s1 TYPE="Text">three</span>
  <p id=p3>four</p>
</div>
<DIV id=d2><custom-el id=c1 data-v="x-y"></custom-el></DIV>
<svg id=g><foreignObject id=fo></foreignObject></svg>
<template id=tp><meta id=m3 name="description" content="hidden"></template>
</body></html>)";

// Returns the matched ids joined by single spaces, an empty string when nothing matches, or the
// parse error wrapped in angle brackets, so a refused selector fails the comparison with a
// readable message instead of dereferencing an empty result.
std::string ids_of(const HtmlDocument& doc, std::string_view selector_text) {
  auto selector = parse_selector(selector_text);
  if (!selector) return "<parse error: " + selector.error().message + ">";
  std::string ids;
  for (const HtmlElement e : select_all(doc, *selector)) {
    if (!ids.empty()) ids += ' ';
    // An element without an id shows as "?", which no expected string contains.
    ids += e.attribute("id").value_or("?");
  }
  return ids;
}

TEST(CssSelector, MatchesInDocumentOrder) {
  const auto doc = HtmlDocument::parse(kFixture);
  // Worked example: "div>p+p~p" gives only p3. p3 has the preceding sibling p2, which directly
  // follows p1. p2's only earlier sibling, p1, has no p before it, so p2 fails.
  const struct {
    std::string_view selector;
    std::string_view ids;
  } cases[] = {
      // type and universal selectors; HTML names compare without regard to case
      {"p", "p1 p2 p3"},
      {"P", "p1 p2 p3"},
      {"custom-el", "c1"},
      {"CUSTOM-EL", "c1"},
      {"div *", "p1 p2 s1 p3 c1"},
      {"template", "tp"},
      // SVG names keep their case
      {"foreignObject", "fo"},
      {"foreignobject", ""},
      // combinators
      {"div > p", "p1 p2 p3"},
      {"body > p", ""},
      {"html > head > title", "t"},
      {"p + p", "p2"},
      {"p ~ p", "p2 p3"},
      {"p + span", "s1"},
      {"span + p", "p3"},
      {"body div custom-el", "c1"},
      {"div>p+p~p", "p3"},
      {"* > html", ""},
      // a list matches in document order, not in list order
      {"span, p", "p1 p2 s1 p3"},
      {"head title , body p + span", "t s1"},
      // attribute presence and matchers
      {"[title]", "p1 p2"},
      {"[title=\"\"]", "p2"},
      {"[title=abc]", "p1"},
      {"[title^=a]", "p1"},
      {"[title^='']", ""},
      {"[title$=c]", "p1"},
      {"[title$=\"\"]", ""},
      {"[title*=b]", "p1"},
      {"[title*='']", ""},
      {"[class~=big]", "d1"},
      {"[class~=car]", ""},
      {"[class~='card big']", ""},
      {"[class~='']", ""},
      {"[lang|=en]", "d1"},
      {"[lang|=en-US]", "d1"},
      {"[lang|=e]", ""},
      {"[data-v|=x]", "c1"},
      // attribute names without regard to case; values by case unless flagged
      {"[ID=p1]", "p1"},
      {"[data-x='hello world']", ""},
      {"[data-x='hello world' i]", "d1"},
      {"[data-x='HELLO' I]", ""},
      {"[data-x^='HELLO' i]", "d1"},
      {"[data-x*='O w' i]", "d1"},
      {"[data-x='Hello World' s]", "d1"},
      {"[name=description]", ""},
      {"[name=Description]", "m2"},
      // `type` is one of the HTML attributes whose values fold case, unless `s` says not to
      {"[type=text]", "s1"},
      {"[type=text s]", ""},
      // compounds
      {"meta[property=\"og:title\"]", "m1"},
      {"meta[name][content]", "m2"},
      {"p[title][title=abc]", "p1"},
      {"span[title]", ""},
      // template contents are not part of the document tree
      {"template meta", ""},
      {"meta[content=hidden]", ""},
  };
  for (const auto& c : cases) {
    // The selector text is streamed on failure so each mismatch names its case.
    EXPECT_EQ(ids_of(doc, c.selector), c.ids) << c.selector;
  }
}

// Each text holds exactly one attribute selector and the test reads back its parsed value, so
// escapes, quoting, line continuations and comments are checked at the parser alone, with no
// document involved.
TEST(CssSelector, ParsesEscapesStringsAndComments) {
  const struct {
    std::string_view selector;
    std::string_view value;
  } cases[] = {
      {R"([a="x\"y"])", "x\"y"},
      {R"([a='it\'s'])", "it's"},
      {R"([a=\31 23])", "123"},
      {R"([a='\4E2D'])", "中"},
      {R"([a='\4e2d文'])", "中文"},
      {"[a=\"ab\\\ncd\"]", "abcd"},
      {R"([a="\0"])", "\xEF\xBF\xBD"},
      {R"([a="\110000"])", "\xEF\xBF\xBD"},
      {R"([a=\"])", "\""},
      {R"([a=-x])", "-x"},
      {R"([a=--])", "--"},
      {R"([a=_1])", "_1"},
      {"[a=中文]", "中文"},
      {R"([a="unterminated)", "unterminated"},
      {"[ a /* c */ = /**/ 'v' /* c */ ]", "v"},
      // an attribute selector still open at the end is closed there
      {"[a=open", "open"},
      {"[a=open i", "open"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_selector(c.selector);
    // ASSERT rather than EXPECT, because the lines below dereference the result and index into its
    // vectors.
    ASSERT_TRUE(parsed) << c.selector << ": " << parsed.error().message;
    ASSERT_EQ(parsed->selectors.size(), 1u);
    // These texts have no type selector or combinator, so the single compound holds the attribute
    // selector.
    const auto& attrs = parsed->selectors[0].compounds[0].attributes;
    ASSERT_EQ(attrs.size(), 1u) << c.selector;
    EXPECT_EQ(attrs[0].value, c.value) << c.selector;
  }
}

// Every text here must make parse_selector return an error: empty lists, dangling commas and
// combinators, id, class, pseudo and namespace selectors, and malformed attribute selectors such
// as unquoted values starting with a digit or unknown flags.
TEST(CssSelector, RefusesWhatItDoesNotSupportOrIsMalformed) {
  const std::string_view refused[] = {
      "", "   ", ",", "a,", ",a", "a,,b", "a >", "> a", "a > > b", "a + ~ b",
      // selector kinds outside this engine
      "#id", ".cls", "a:hover", "a::before", ":root", "ns|a", "*|a", "|a", "a || b", "[ns|a]",
      // malformed attribute selectors
      "[", "[]", "[a=", "[a=]", "[a==b]", "[a~b]", "[a = b c]", "[a=b x]", "[1a]", "[a=1]",
      "[a=\"x\ny\"]", "[a='v' q]", "[a]b", "[a] [b=",
      // a comment is not white space between compounds
      "a/**/b", "a b)"};
  for (const std::string_view text : refused) {
    EXPECT_FALSE(parse_selector(text)) << '"' << text << '"';
  }
}

// select_next takes the previous match and resumes the document-order walk after it, so first then
// next gives p1 then p2. A selector that matches nothing gives an empty result from select_first.
TEST(CssSelector, FirstMatchStopsAtTheFirstElementAndIterationResumes) {
  const auto doc = HtmlDocument::parse(kFixture);
  const auto p = parse_selector("p");
  ASSERT_TRUE(p);
  const auto first = select_first(doc, *p);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->attribute("id"), "p1");
  const auto second = select_next(doc, *p, first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->attribute("id"), "p2");
  EXPECT_FALSE(select_first(doc, *parse_selector("video")));
}

// attribute returns an optional: an attribute present with an empty value is engaged and empty, a
// missing one is nullopt, and character references arrive decoded, so "a &amp; b" reads back as "a
// & b".
TEST(HtmlDocument, AttributesTellAbsentFromEmptyAndArriveDecoded) {
  const auto doc = HtmlDocument::parse(kFixture);
  const auto m1 = select_first(doc, *parse_selector("[id=m1]"));
  const auto m2 = select_first(doc, *parse_selector("[id=m2]"));
  const auto p3 = select_first(doc, *parse_selector("[id=p3]"));
  ASSERT_TRUE(m1 && m2 && p3);
  EXPECT_EQ(m1->attribute("content"), std::optional<std::string_view>(""));
  EXPECT_EQ(m2->attribute("content"), std::optional<std::string_view>("a & b"));
  EXPECT_EQ(p3->attribute("title"), std::nullopt);
}

// text concatenates every descendant text node, with references already decoded.
TEST(HtmlDocument, TextJoinsDescendantTextInDocumentOrder) {
  const auto doc = HtmlDocument::parse(
      "<title>Hello &lt;you&gt; &#x4E2D;&amp;&nbsp;</title>"
      "<div id=d>a<b>b<!-- not text --><i>c</i></b>d<template>hidden</template>e</div>");
  EXPECT_EQ(select_first(doc, *parse_selector("title"))->text(), "Hello <you> 中&\u00A0");
  // "abcde": the comment inside b and the template's own text are left out, and the rest joins in
  // document order.
  EXPECT_EQ(select_first(doc, *parse_selector("div"))->text(), "abcde");
}

TEST(HtmlDocument, AnyInputYieldsADocument) {
  const std::string inputs[] = {"",
                                std::string("\0\0<p>\0", 6),
                                "\xFF\xFE<<<>>>\xC3",
                                "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
                                "</html></body><p",
                                "<table><tr><td><meta name=x content=y></table>"};
  const auto html = parse_selector("html");
  ASSERT_TRUE(html);
  for (const auto& input : inputs) {
    const auto doc = HtmlDocument::parse(input);
    // Each input, however broken, must still produce an html element for the selector to find.
    EXPECT_TRUE(select_first(doc, *html)) << input;
  }
}

// With no closing tags each span nests in the previous one. The final meta therefore sits in the
// innermost span, body's only text is "x", and select_all returns every one of the spans.
TEST(HtmlDocument, DeepTreesNeedNoDeepStack) {
  constexpr int kDepth = 100000;
  std::string html;
  for (int i = 0; i < kDepth; ++i) html += "<span>";
  html += "x<meta name=deep content=here>";
  const auto doc = HtmlDocument::parse(html);
  const auto meta = select_first(doc, *parse_selector("span > span meta[name=deep]"));
  ASSERT_TRUE(meta);
  EXPECT_EQ(meta->attribute("content"), "here");
  EXPECT_EQ(select_first(doc, *parse_selector("body"))->text(), "x");
  EXPECT_EQ(select_all(doc, *parse_selector("span")).size(), static_cast<std::size_t>(kDepth));
}

}  // namespace
}  // namespace qv::web
