#include "platform/web/html_document.hpp"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <random>
#include <string>
#include <vector>

namespace qv::web {
namespace {

bool is_html_script(const GumboNode* n) {
  return n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_SCRIPT &&
         n->v.element.tag_namespace == GUMBO_NAMESPACE_HTML;
}

// The tree as text: elements with namespace and attributes, text, comments; the text of HTML
// script elements left out, since that is the one thing skipping script contents changes.
void dump(const GumboNode* n, std::string& out, int depth = 0) {
  const bool is_text =
      n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA;
  if (is_text && n->parent != nullptr && is_html_script(n->parent)) return;
  out.append(static_cast<std::size_t>(depth), ' ');
  switch (n->type) {
    case GUMBO_NODE_DOCUMENT:
      out += "#document\n";
      break;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      GumboStringPiece name = n->v.element.original_tag;
      gumbo_tag_from_original_text(&name);
      out += "<" + std::to_string(n->v.element.tag_namespace) + ":" +
             (n->v.element.tag == GUMBO_TAG_UNKNOWN ? std::string(name.data, name.length)
                                                    : gumbo_normalized_tagname(n->v.element.tag));
      const GumboVector& attrs = n->v.element.attributes;
      for (unsigned i = 0; i < attrs.length; ++i) {
        const auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
        out += std::string(" ") + a->name + "=\"" + a->value + "\"";
      }
      out += ">\n";
      break;
    }
    case GUMBO_NODE_COMMENT:
      out += "<!--" + std::string(n->v.text.text) + "-->\n";
      break;
    default:
      out += "\"" + std::string(n->v.text.text) + "\"\n";
  }
  const GumboVector* children = n->type == GUMBO_NODE_DOCUMENT ? &n->v.document.children
                                : (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE)
                                    ? &n->v.element.children
                                    : nullptr;
  if (children == nullptr) return;
  for (unsigned i = 0; i < children->length; ++i) {
    dump(static_cast<const GumboNode*>(children->data[i]), out, depth + 1);
  }
}

std::string tree_of(const HtmlDocument& doc) {
  std::string out;
  dump(doc.document_node(), out);
  return out;
}

// Whether some HTML script element closed by an end tag has no text: with the test inputs, whose
// scripts all have contents, that means the contents were skipped.
bool contents_were_skipped(const HtmlDocument& doc) {
  for (const GumboNode* n = next_element(doc.document_node()); n; n = next_element(n)) {
    if (is_html_script(n) && n->v.element.children.length == 0 &&
        n->v.element.original_end_tag.data != nullptr) {
      return true;
    }
  }
  return false;
}

TEST(HtmlDocument, SkippingScriptContentsLeavesTheRestOfTheTreeAlone) {
  const struct {
    std::string_view html;
    bool skipped;  // whether the contents can be left out, or the page is parsed whole
  } cases[] = {
      {"<script>var a = 1 < 2;</script><p>x", true},
      {R"(<script>"</scrip" + "t>" + "</script-x>" + "</scripts>"</script><p>after)", true},
      {"<SCRIPT type=\"a>b\" defer>x</SCRIPT ><p>after", true},
      {"<script>x</script\t><script>y</script/><script>z</script\r\n>", true},
      {"<script>a</scripta>b</script><i>c</i>", true},
      // escaped and double-escaped script data
      {"<script>a<!--b</script>c", true},
      {"<script><!--<script>x</script>y-->z</script><p>after</p>", true},
      {"<script><!--<script></script>still</script>--></script><p>after", true},
      {"<script><!--<script>--></script><p>x</p></script><p>y", true},
      {"<script><!-->x</script><p>after", true},
      {"<script><!--->x</script><p>after", true},
      {"<script><!-- a -- > </script> b --></script><p>after", true},
      {"<script><!--<scripts></script><p>after", true},
      {"<script><!--<script\n></script\t>x</script><p>after", true},
      // a "<script" in a comment is no script
      {"<!-- <script> --><p>not script</p><script>s</script>", true},
      {"<table><script>x</script><tr><td>t</table>", true},
      {"<p><b><script>x</script></p>t</b>", true},
      {"<select><script>x</script><option>o</select>", true},
      // places where "<script" starts no script data: the page is parsed whole
      {R"(<p title="<script>">t</p><script>x</script>)", false},
      {"<textarea><script>x</textarea><p>after", false},
      {"<title><script>x</title><p>after", false},
      {"<style><script>x</style><p>after", false},
      {"<svg><script>x<p></script></svg><script>y</script>", false},
      {"<template><script>x</script></template><script>y</script>", false},
      {"<!-- a --!> <script>x</script> -->", false},
      {"<frameset><script>x</script></frameset>", false},
      {"<plaintext><script>x</script>", false},
      // contents running to the end, or not UTF-8, are left to the parser
      {"<script>unterminated <p>", false},
      {"<script>\xFF</script><p>", false},
      {"<script", false},
      {"<script a='x>", false},
  };
  for (const auto& c : cases) {
    const auto whole = HtmlDocument::parse(c.html);
    const auto skipped = HtmlDocument::parse(c.html, {.keep_script_text = false});
    EXPECT_EQ(tree_of(skipped), tree_of(whole)) << c.html;
    EXPECT_EQ(contents_were_skipped(skipped), c.skipped) << c.html;
  }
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
  int skips = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string html;
    for (int k = length(rng); k > 0; --k) html += pieces[pick(rng)];
    const auto whole = HtmlDocument::parse(html);
    const auto skipped = HtmlDocument::parse(html, {.keep_script_text = false});
    ASSERT_EQ(tree_of(skipped), tree_of(whole)) << html;
    skips += contents_were_skipped(skipped) ? 1 : 0;
  }
  // The pieces must leave enough pages where the contents really are skipped.
  EXPECT_GT(skips, 500) << skips;
}

}  // namespace
}  // namespace qv::web
