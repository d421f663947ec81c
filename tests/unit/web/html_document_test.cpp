#include "platform/web/html_document.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/web/css_selector.hpp"
#include "platform/web/html_node.hpp"
#include "platform/web/html_tree_dump.hpp"

namespace qv::web {
namespace {

using html::Node;
using html::NodeKind;

bool is_html_script(const Node* n) {
  return n != nullptr && n->is_html(html::Tag::script);
}

// The tree as text, with the text of HTML script elements left out, since that is the one thing
// skipping script contents changes.
std::string tree_without_script_text(const HtmlDocument& doc) {
  std::string out;
  std::vector<std::pair<const Node*, int>> todo;
  for (const Node* c = doc.document_node()->last_child; c; c = c->previous_sibling) {
    todo.emplace_back(c, 0);
  }
  while (!todo.empty()) {
    const auto [n, depth] = todo.back();
    todo.pop_back();
    if (n->kind == NodeKind::text && is_html_script(n->parent)) continue;
    out.append(static_cast<std::size_t>(depth), ' ');
    if (n->kind == NodeKind::element) {
      out += "<" + std::to_string(static_cast<int>(n->ns)) + ":" + std::string(n->name);
      for (std::uint32_t i = 0; i < n->u.element.attribute_count; ++i) {
        const auto& a = n->u.element.attributes[i];
        out += " " + std::string(a.name) + "=\"" + std::string(a.value) + "\"";
      }
      out += ">\n";
    } else {
      out += std::to_string(static_cast<int>(n->kind)) + "\"" + std::string(n->text()) + "\"\n";
    }
    for (const Node* c = n->last_child; c; c = c->previous_sibling) todo.emplace_back(c, depth + 1);
  }
  return out;
}

int scripts_with_text(const HtmlDocument& doc) {
  int count = 0;
  for (const Node* n = next_element(doc.document_node()); n; n = next_element(n)) {
    if (is_html_script(n) && n->first_child != nullptr) ++count;
  }
  return count;
}

TEST(HtmlDocument, SkippingScriptContentsLeavesTheRestOfTheTreeAlone) {
  const std::string_view cases[] = {
      "<script>var a = 1 < 2;</script><p>x",
      R"(<script>"</scrip" + "t>" + "</script-x>" + "</scripts>"</script><p>after)",
      "<SCRIPT type=\"a>b\" defer>x</SCRIPT ><p>after",
      "<script>x</script\t><script>y</script/><script>z</script\r\n>",
      "<script>a</scripta>b</script><i>c</i>",
      // escaped and double-escaped script data
      "<script>a<!--b</script>c",
      "<script><!--<script>x</script>y-->z</script><p>after</p>",
      "<script><!--<script></script>still</script>--></script><p>after",
      "<script><!--<script>--></script><p>x</p></script><p>y",
      "<script><!-- a -- > </script> b --></script><p>after",
      // a "<script" in a comment, an attribute or text-only elements is no script
      "<!-- <script> --><p>not script</p><script>s</script>",
      R"(<p title="<script>">t</p><script>x</script>)",
      "<textarea><script>x</textarea><p>after",
      "<title><script>x</title><p>after",
      "<style><script>x</style><p>after",
      // scripts in tables, formatting, select, foreign content and templates
      "<table><script>x</script><tr><td>t</table>",
      "<p><b><script>x</script></p>t</b>",
      "<select><script>x</script><option>o</select>",
      "<svg><script>x<p></script></svg><script>y</script>",
      "<template><script>x</script></template><script>y</script>",
      // contents running to the end, or not UTF-8
      "<script>unterminated <p>",
      "<script>\xFF</script><p>",
      "<script",
  };
  for (const std::string_view html : cases) {
    const auto whole = HtmlDocument::parse(html);
    const auto skipped = HtmlDocument::parse(html, {.keep_script_text = false});
    EXPECT_EQ(tree_without_script_text(skipped), tree_without_script_text(whole)) << html;
    EXPECT_EQ(scripts_with_text(skipped), 0) << html;
  }
  // The text of an SVG script element is kept: it is not an HTML script.
  const auto svg =
      HtmlDocument::parse("<svg><script>x</script></svg>", {.keep_script_text = false});
  EXPECT_NE(html::dump_tree(svg.document_node()).find("\"x\""), std::string::npos);
}

TEST(HtmlDocument, SkippingScriptContentsHoldsOnMixedMarkup) {
  // Random pages from pieces that switch tokenizer states in and around scripts.
  const std::string_view pieces[] = {"<script>",    "</script>",
                                     "<script>",    "</script>",
                                     "<script>",    "</script>",
                                     "</SCRIPT >",  "<script type=\"x>y\">",
                                     "<!--",        "-->",
                                     "--!>",        "<!-->",
                                     "<p>",         "</p>",
                                     "<b>",         "</b>",
                                     "<table>",     "<td>",
                                     "</table>",    "<svg>",
                                     "</svg>",      "<title>",
                                     "</title>",    "<textarea>",
                                     "</textarea>", "<style>",
                                     "</style>",    "<template>",
                                     "</template>", "<meta name=a content=\"",
                                     "\">",         "'",
                                     "\"",          "<",
                                     ">",           "/",
                                     "-",           "!",
                                     "text ",       "中文 ",
                                     "&amp;",       "\n",
                                     "<script",     "</script",
                                     "script",      "<noscript>",
                                     "</noscript>", "<math>",
                                     "<mi>",        "<foreignObject>",
                                     "<desc>"};
  std::mt19937 rng(20241217);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 40);
  int with_scripts = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string html;
    for (int k = length(rng); k > 0; --k) html += pieces[pick(rng)];
    const auto whole = HtmlDocument::parse(html);
    const auto skipped = HtmlDocument::parse(html, {.keep_script_text = false});
    ASSERT_EQ(tree_without_script_text(skipped), tree_without_script_text(whole)) << html;
    ASSERT_EQ(scripts_with_text(skipped), 0) << html;
    with_scripts += scripts_with_text(whole) > 0 ? 1 : 0;
  }
  // The pieces must leave enough pages with script text to skip.
  EXPECT_GT(with_scripts, 500) << with_scripts;
}

// Inputs on which the parser this one replaced aborted the process, took quadratic time, or
// changed the text. Each must give the tree the standard gives.
TEST(HtmlDocument, ParsesInputsThatBrokeThePreviousParser) {
  const struct {
    std::string_view html;
    std::string_view tree;
  } cases[] = {
      {"<table><svg><select><title><select><table>",
       "| <html>\n|   <head>\n|   <body>\n|     <svg svg>\n|       <svg select>\n"
       "|         <svg title>\n|           <select>\n|     <table>\n|     <table>\n"},
      // Control characters stay as they are in text and attribute values.
      {"<meta content=\"a\x0b"
       "b\">x\x0by",
       "| <html>\n|   <head>\n|     <meta>\n|       content=\"a\x0b"
       "b\"\n|   <body>\n|     \"x\x0by\"\n"},
      {"", "| <html>\n|   <head>\n|   <body>\n"},
  };
  for (const auto& c : cases) {
    const auto doc = HtmlDocument::parse(c.html);
    EXPECT_EQ(html::dump_tree(doc.document_node()), c.tree) << c.html;
  }
}

// No walk recurses: deep trees are built, walked, matched and freed with a small stack.
TEST(HtmlDocument, DeepNestingNeedsNoRecursion) {
  constexpr int kDepth = 200000;
  std::string html;
  for (int i = 0; i < kDepth; ++i) html += "<div>";
  html += "<p id=deep>text";
  for (const std::string_view inner : {"<svg>", "<b><i>", "<table><tr><td>"}) {
    std::string page = html;
    for (int i = 0; i < 20000; ++i) page += inner;
    page += "end";
    const auto doc = HtmlDocument::parse(page);
    const auto selector = parse_selector("div div p[id=deep]");
    ASSERT_TRUE(selector);
    const auto deep = select_first(doc, *selector);
    ASSERT_TRUE(deep) << inner;
    EXPECT_EQ(deep->text().substr(0, 4), "text");
    int depth = 0;
    for (auto e = deep->parent(); e; e = e->parent()) ++depth;
    EXPECT_EQ(depth, kDepth + 2);  // the divs, body and html
  }
}

}  // namespace
}  // namespace qv::web
