/*
 * Tests the note-page extractor. parse_note_html pulls a title and body from meta tags or the
 * title element, strips site suffixes from the title, collapses white space and collects hashtags.
 * serialize_extracted_note then writes the result as compact JSON. Pages are written inline or
 * built by meta_page, which escapes test text into attribute values so it reaches the extractor
 * unchanged. Each table pairs an input with the exact fields expected, and each case's name states
 * the rule it pins down.
 */
#include "note/note_page.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qv::note {
namespace {

// The address is only echoed back into source_url; no test varies it.
constexpr std::string_view kUrl = "https://www.xiaohongshu.com/explore/64f0a1?xsec_token=x";

// Quotes `text` for a double-quoted attribute value.
std::string attr(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Escaping "&" keeps test text such as "&amp;" from being decoded by the parser, so the
    // extracted field equals the text passed in.
    if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

// Puts the title in an og:title meta and the body in a name=description meta, both escaped by
// attr, so later tests can feed raw text to the title and body handling.
std::string meta_page(std::string_view title, std::string_view body) {
  return "<html><head><meta property=\"og:title\" content=\"" + attr(title) +
         "\"><meta name=\"description\" content=\"" + attr(body) + "\"></head></html>";
}

// Title sources are tried as og:title, twitter:title, then the title element. Body sources are
// tried as og:description, name=description, then twitter:description. The first meta that carries
// a content attribute decides, even when that content is empty. The cases also pin HTML parsing
// details: character references, case folding, script, noscript, template and SVG.
TEST(NotePage, TitleAndBodyComeFromTheFirstMetaWithContent) {
  const struct {
    std::string_view name;
    std::string_view page;
    std::string_view title;
    std::string_view body;
  } cases[] = {
      {"og:title first, then twitter:title, then the title element",
       R"(<title>Doc</title><meta name="twitter:title" content="Tw"><meta property="og:title" content="Og">)",
       "Og", ""},
      {"an empty og:title content is a value: no fallback",
       R"(<meta property="og:title" content=""><meta name="twitter:title" content="Tw"><title>Doc</title>
          <meta name="description" content="b">)",
       "", "b"},
      {"an og:title without content moves on; a later og:title is never read",
       R"(<meta property="og:title"><meta property="og:title" content="Second">
          <meta name="twitter:title" content="Tw">)",
       "Tw", ""},
      {"the title element when no title meta yields a value",
       R"(<meta property="og:title"><title>Doc - 小红书</title><title>Second</title>)", "Doc", ""},
      {"character references arrive decoded",
       R"(<title>A &amp; B &#x4E2D;&#25991; &lt;x&gt;</title>
          <meta name="description" content="&quot;q&quot; &amp;amp; &nbsp;z">)",
       "A & B 中文 <x>", "\"q\" &amp; z"},
      {"attribute names fold case; metas after the body starts still count",
       R"(<body><p>text</p><META NAME="description" CONTENT="late"></body>)", "", "late"},
      {"attribute values do not fold case",
       R"(<meta name="Description" content="no"><meta name="twitter:description" content="yes">)",
       "", "yes"},
      {"og:description first, name=description next, twitter:description last",
       R"(<meta name="twitter:description" content="Tw"><meta name="description" content="Desc">
          <meta property="og:description" content="Og"><title>T</title>)",
       "T", "Og"},
      {"an empty description stops the body search",
       R"(<meta property="og:description"><meta name="description" content="">
          <meta name="twitter:description" content="Tw"><title>T</title>)",
       "T", ""},
      {"whitespace collapses in title and body",
       "<title>\n  A \t B\u3000</title><meta name=\"description\" content=\" x&#10;&#10;y \">",
       "A B", "x y"},
      {"script contents are text, not markup",
       R"(<script>document.write('<meta property="og:title" content="Fake">');</script>
          <script type="application/ld+json">{"description": "<meta name=description content=j>"}
          </script><meta property="og:title" content="Real">)",
       "Real", ""},
      {"noscript contents are markup, with scripting off",
       R"(<head><noscript><meta name="description" content="in head"></noscript></head>
          <body><noscript><meta property="og:title" content="in body"></noscript>)",
       "in body", "in head"},
      {"references in attributes: legacy names without a semicolon, but not before = or a letter",
       R"(<meta property="og:title" content="&copy 2024 &copy2024 &notit; &ampx &amp=1 &lt;3">
          <meta name="description" content="&#x1F600;&#128;&#0;&#X41">)",
       "\u00A9 2024 &copy2024 &notit; &ampx &amp=1 <3", "\U0001F600\u20AC\uFFFDA"},
      {"references in the title element, where the attribute rule does not apply",
       "<title>&ampx &copy2024 &notin &NotANameAtAll; &#x110000;</title>",
       "&x \u00A92024 \u00ACin &NotANameAtAll; \uFFFD", ""},
      {"template contents are invisible to selectors",
       R"(<template><meta property="og:title" content="Hidden"><title>Hidden</title></template>
          <title>Shown</title><template><meta name="description" content="Hidden"></template>)",
       "Shown", ""},
      {"an SVG title after the HTML one is not the title",
       "<head><title>Page</title></head><body><svg><title>Icon</title></svg>", "Page", ""},
      {"an SVG title first in document order matches the type selector, as Selectors has it",
       "<body><svg><title>Icon</title></svg><title>Late</title>", "Icon", ""},
      {"a title tag inside svg desc is an HTML title element",
       "<svg><desc><title>Desc &amp; title</title></desc></svg>", "Desc & title", ""},
      {"U+000B is kept by the parser and is white space here",
       "<meta name=\"description\" content=\"a\x0b"
       "b #x\x0b#y\">",
       "", "a b #x #y"},
  };
  // ASSERT ends the test at the first unrecognised page, since the EXPECTs after it would
  // dereference an empty result.
  for (const auto& c : cases) {
    const auto note = parse_note_html(kUrl, c.page);
    ASSERT_TRUE(note) << c.name;
    EXPECT_EQ(note->source_url, kUrl) << c.name;
    EXPECT_EQ(note->title, c.title) << c.name;
    EXPECT_EQ(note->body, c.body) << c.name;
  }
}

// Each page must yield ERR_NOTE_NOT_RECOGNIZED. The cases are: no sources at all; visible text
// only; content that is only white space; a title that is only suffixes; an empty og:title that
// blocks the title-element fallback; and raw bytes with no markup.
TEST(NotePage, PagesWithoutTitleOrBodyAreNotRecognized) {
  const std::string_view pages[] = {
      "",
      "<html><body><h1>Visible heading</h1><p>Visible body text</p></body></html>",
      R"(<meta property="og:title" content="  "><meta name="description" content="&#x3000;&#10;">)",
      "<title> - 小红书 - 小红书</title>",
      R"(<meta property="og:title" content=""><title>Doc</title>)",
      "\xEF\xBF\xBD\xEF\xBF\xBD\xFF\xFE",
  };
  for (const std::string_view page : pages) {
    const auto note = parse_note_html(kUrl, page);
    ASSERT_FALSE(note) << page;
    EXPECT_EQ(note.error(), ERR_NOTE_NOT_RECOGNIZED);
  }
  // The byte length, 78, pins the exact UTF-8 error text without restating it here.
  EXPECT_EQ(ERR_NOTE_NOT_RECOGNIZED.size(), 78u);
}

// The hyphen, low-line and vertical-line suffixes each get one step, in that order. A step strips
// every trailing copy of its own suffix, so a doubled hyphen suffix goes entirely, but a later
// step never re-runs an earlier one. The suffix needs its spaces around the hyphen, and is matched
// before white space is collapsed, so a trailing space protects it.
TEST(NotePage, TitleSuffixesAreRemovedOnceEachInOrderBeforeWhitespace) {
  const struct {
    std::string_view raw;
    std::string_view title;
  } cases[] = {
      {"A - 小红书", "A"},
      {"A_小红书", "A"},
      {"A | 小红书", "A"},
      {"A - 小红书 - 小红书", "A"},
      {"A_小红书_小红书", "A"},
      // the low-line suffix is looked at after the hyphen one, so the hyphen suffix stays
      {"A - 小红书_小红书", "A - 小红书"},
      // the vertical-line suffix is looked at last, so both go
      {"A | 小红书 - 小红书", "A"},
      {"A - 小红书 | 小红书", "A - 小红书"},
      // a suffix followed by whitespace stays; the whitespace goes
      {"A - 小红书 ", "A - 小红书"},
      {"A - 小红书\n", "A - 小红书"},
      {"A\n - 小红书", "A"},
      {" - 小红书 - 小红书x", "- 小红书 - 小红书x"},
      {"A -小红书", "A -小红书"},
      {"小红书", "小红书"},
  };
  // The plain body keeps every page recognised, even when the title is nothing but the site name
  // and stays as is.
  for (const auto& c : cases) {
    const auto note = parse_note_html(kUrl, meta_page(c.raw, "body"));
    ASSERT_TRUE(note) << c.raw;
    EXPECT_EQ(note->title, c.title) << c.raw;
  }
}

// Trims both ends and turns each run of white space into one ASCII space. Besides ASCII white
// space, this covers U+00A0, U+0085, U+1680, U+200A, U+2028, U+202F, U+205F and U+3000.
TEST(NotePage, CollapseWhitespace) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"", ""},
      {" \t\n\r\v\f", ""},
      {"a", "a"},
      {"  a  b  ", "a b"},
      {"a\u3000b\u00A0c\u2028d\u0085e\u202Ff\u205Fg\u1680h\u200Ai", "a b c d e f g h i"},
      // U+200B and U+FEFF are not white space
      {"a\u200Bb\uFEFFc", "a\u200Bb\uFEFFc"},
  };
  for (const auto& c : cases) EXPECT_EQ(collapse_whitespace(c.in), c.out) << c.in;
}

// A tag is a white-space-separated piece of the title, a line feed, then the body, and the piece
// must start with an ASCII number sign. Punctuation from a trim set is removed at both ends first,
// then leading number signs, and empty results are dropped. Tags keep first-appearance order,
// title before body, and duplicates collapse only on an exact, case-sensitive match.
TEST(NotePage, Hashtags) {
  const struct {
    std::string_view title;
    std::string_view body;
    std::vector<std::string> tags;
  } cases[] = {
      {"T", "# ## ### #！ #,.?", {}},
      {"T", "#旅行， #tag! #問題？ #句号。 #a,!", {"旅行", "tag", "問題", "句号", "a"}},
      {"T", "##double ###triple", {"double", "triple"}},
      {"T", "#a#b #end# #c##", {"a#b", "end#", "c##"}},
      // the piece itself must start with a number sign
      {"T", "，#x !#y word#tag ＃全角", {}},
      // trim characters only at the ends, then leading number signs
      {"T", "#!x! #.#y", {"!x", ".#y"}},
      // first appearance wins, title before body; case matters
      {"x #Tag", "#tag #Tag #TAG #tag", {"Tag", "tag", "TAG"}},
      {"x #t1", "#t2 #t1", {"t1", "t2"}},
      // the line feed between title and body separates their words
      {"end#t1", "#t2", {"t2"}},
      {"title #t1", "#t2 body", {"t1", "t2"}},
      {"", "#只有正文", {"只有正文"}},
      {"#只有标题", "", {"只有标题"}},
      // U+000B (LINE TABULATION) separates pieces like any white space
      {"T",
       "a\x0b"
       "b #x\x0b#y",
       {"x", "y"}},
  };
  for (const auto& c : cases) {
    const auto note = parse_note_html(kUrl, meta_page(c.title, c.body));
    ASSERT_TRUE(note) << c.title << " | " << c.body;
    EXPECT_EQ(note->hashtags, c.tags) << c.title << " | " << c.body;
  }
}

// Fields are written as source_url, title, body, hashtags with no spaces. Quotes, backslashes and
// bytes below U+0020 are escaped, using short forms where JSON has them, while "/", DEL and
// "</script>" pass through. Each maximal invalid UTF-8 subpart becomes one U+FFFD.
TEST(NotePage, SerializesCompactJsonInFieldOrder) {
  const struct {
    ExtractedNote note;
    std::string_view json;
  } cases[] = {
      {{"https://x/", "t", "b", {}},
       R"({"source_url":"https://x/","title":"t","body":"b","hashtags":[]})"},
      {{"https://x/?a=1&b=2", "标题", "", {"旅行", "a#b"}},
       R"({"source_url":"https://x/?a=1&b=2","title":"标题","body":"","hashtags":["旅行","a#b"]})"},
      {{"u", "q\"b\\s/", "\n\t\r\b\f\x01\x1F\x7F", {"</script>"}},
       R"({"source_url":"u","title":"q\"b\\s/","body":"\n\t\r\b\f\u0001\u001f)"
       "\x7F"
       R"(","hashtags":["</script>"]})"},
      // bytes that are not UTF-8 would make the JSON text invalid: one U+FFFD for each maximal
      // subpart (the cut-off "\xE4\xB8" is one, the surrogate's three bytes are three)
      {{"u",
        "a\xFF"
        "b\xC3",
        "\xE4\xB8",
        {"\xED\xA0\x80"}},
       R"({"source_url":"u","title":"a�b�","body":"�","hashtags":["���"]})"},
  };
  for (const auto& c : cases) {
    const std::string json = serialize_extracted_note(c.note);
    EXPECT_EQ(json, c.json);
    // nlohmann::json::parse throws on malformed JSON or invalid UTF-8, so this also guards the
    // replacement of bad bytes.
    const auto parsed = nlohmann::json::parse(json);
    EXPECT_EQ(parsed["source_url"], c.note.source_url);
  }
}

// End to end: the title loses its suffix but keeps its hashtag. The body's line feed collapses to
// a space, and its quotes are escaped in the JSON. The tag shared by title and body is listed
// once, in title order.
TEST(NotePage, ParsedNoteSerializesWhole) {
  const auto note = parse_note_html(
      kUrl, meta_page("周末探店 #咖啡 - 小红书", "今天去了\n\"城市漫步\" #咖啡！ #日常"));
  ASSERT_TRUE(note);
  EXPECT_EQ(serialize_extracted_note(*note),
            std::string(R"({"source_url":")") + std::string(kUrl) +
                R"(","title":"周末探店 #咖啡","body":"今天去了 \"城市漫步\" #咖啡！ #日常",)"
                R"("hashtags":["咖啡","日常"]})");
}

}  // namespace
}  // namespace qv::note
