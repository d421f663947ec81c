// Runs every html5lib tokenizer test, in every initial state it names, and the inputs that an
// attacker would send: each must come out as the standard's tokens, in time linear in its size.
#include "platform/web/html_tokenizer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/web/utf8.hpp"

namespace {

using nlohmann::json;
using qv::web::html::Token;
using qv::web::html::Tokenizer;
using qv::web::html::TokenizerState;
using qv::web::html::TokenKind;

const std::filesystem::path kDataDir =
    std::filesystem::path(QV_TEST_DATA_DIR) / "html5lib" / "tokenizer";

// Tests that cannot run here, by description, with the reason.
const std::map<std::string, std::string> kNotRun = {
    {"Invalid Unicode character U+DFFF", "a lone surrogate cannot be written in UTF-8 input"},
    {"Invalid Unicode character U+D800", "a lone surrogate cannot be written in UTF-8 input"},
    {"Invalid Unicode character U+DFFF with valid preceding character",
     "a lone surrogate cannot be written in UTF-8 input"},
    {"Invalid Unicode character U+D800 with valid following character",
     "a lone surrogate cannot be written in UTF-8 input"},
};
// xmlViolation.test expects the extra rewriting of "Coercing an HTML DOM into an infoset", which
// belongs to an XML serialiser, not to the tokenizer.
constexpr std::string_view kInfosetFile = "xmlViolation.test";

// "\uHHHH" sequences of a doubleEscaped test, decoded; false for a lone surrogate.
bool unescape(const std::string& in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size();) {
    if (in.compare(i, 2, "\\u") != 0 || i + 6 > in.size()) {
      out += in[i++];
      continue;
    }
    char32_t c = static_cast<char32_t>(std::stoul(in.substr(i + 2, 4), nullptr, 16));
    i += 6;
    if (c >= 0xD800 && c <= 0xDBFF && in.compare(i, 2, "\\u") == 0) {
      const auto low = static_cast<char32_t>(std::stoul(in.substr(i + 2, 4), nullptr, 16));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        i += 6;
      }
    }
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    qv::web::append_utf8(out, c);
  }
  return true;
}

json unescape_all(const json& value) {
  if (value.is_string()) {
    std::string out;
    unescape(value.get<std::string>(), out);
    return out;
  }
  if (value.is_array() || value.is_object()) {
    json copy = value;
    for (auto& item : copy) item = unescape_all(item);
    return copy;
  }
  return value;
}

json optional_text(bool present, std::string_view text) {
  return present ? json(std::string(text)) : json(nullptr);
}

// The tokens in the tests' form, adjacent character tokens joined. (Parse errors, the tests'
// "errors" lists, are not reported by this tokenizer and not compared.)
json tokens_of(Tokenizer& tokenizer) {
  json out = json::array();
  for (;;) {
    const Token t = tokenizer.next();
    switch (t.kind) {
      case TokenKind::end_of_file:
        return out;
      case TokenKind::characters:
        if (!out.empty() && out.back()[0] == "Character")
          out.back()[1] = out.back()[1].get<std::string>() + std::string(t.data);
        else
          out.push_back({"Character", std::string(t.data)});
        break;
      case TokenKind::comment:
        out.push_back({"Comment", std::string(t.data)});
        break;
      case TokenKind::doctype:
        out.push_back({"DOCTYPE", optional_text(t.has_name, t.name),
                       optional_text(t.has_public_id, t.public_id),
                       optional_text(t.has_system_id, t.system_id), !t.force_quirks});
        break;
      case TokenKind::end_tag:
        out.push_back({"EndTag", std::string(t.name)});
        break;
      case TokenKind::start_tag: {
        json attributes = json::object();
        for (const auto& a : t.attributes) {
          EXPECT_FALSE(attributes.contains(std::string(a.name))) << "repeated " << a.name;
          attributes[std::string(a.name)] = std::string(a.value);
        }
        json token = {"StartTag", std::string(t.name), attributes};
        if (t.self_closing) token.push_back(true);
        out.push_back(token);
        break;
      }
    }
  }
}

json run(const std::string& input, const std::string& state, const json& last_start_tag) {
  // The CDATA section state is reached from the data state through "<![CDATA[" where CDATA is
  // allowed, with no token in between.
  const bool cdata = state == "CDATA section state";
  const std::string text = cdata ? "<![CDATA[" + input : input;
  Tokenizer tokenizer(text);
  tokenizer.set_cdata_allowed(cdata);
  if (state == "PLAINTEXT state") tokenizer.set_state(TokenizerState::plaintext);
  if (state == "RCDATA state") tokenizer.set_state(TokenizerState::rcdata);
  if (state == "RAWTEXT state") tokenizer.set_state(TokenizerState::rawtext);
  if (state == "Script data state") tokenizer.set_state(TokenizerState::script_data);
  if (last_start_tag.is_string()) tokenizer.set_last_start_tag(last_start_tag.get<std::string>());
  return tokens_of(tokenizer);
}

json load(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return json::parse(text.str());
}

TEST(HtmlTokenizerHtml5lib, EveryTestInEveryInitialState) {
  std::size_t files = 0, runs = 0, not_run = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kDataDir)) {
    if (entry.path().extension() != ".test") continue;
    ++files;
    const std::string name = entry.path().filename().string();
    const json data = load(entry.path());
    if (name == kInfosetFile) {
      not_run += data["xmlViolationTests"].size();
      std::cout << "[ not run  ] " << name << ": XML infoset coercion, not tokenization\n";
      continue;
    }
    for (const auto& test : data["tests"]) {
      const std::string description = test["description"];
      if (auto reason = kNotRun.find(description); reason != kNotRun.end()) {
        ++not_run;
        std::cout << "[ not run  ] " << description << ": " << reason->second << "\n";
        continue;
      }
      const bool double_escaped = test.value("doubleEscaped", false);
      std::string input = test["input"];
      if (double_escaped) {
        ASSERT_TRUE(unescape(test["input"], input)) << description;
      }
      const json expected = double_escaped ? unescape_all(test["output"]) : test["output"];
      const json states = test.value("initialStates", json::array({"Data state"}));
      const json last = test.value("lastStartTag", json());
      for (const auto& state : states) {
        ++runs;
        EXPECT_EQ(run(input, state, last), expected)
            << name << ": " << description << " (" << state << ")\n input " << json(input);
      }
    }
  }
  std::cout << files << " files, " << runs << " runs, " << not_run << " tests not run\n";
  EXPECT_EQ(files, 14u);
  EXPECT_GT(runs, 6900u);
}

// A token copied out of the tokenizer, whose views end with the next call.
struct Copied {
  TokenKind kind;
  std::string name;
  std::string data;
  std::vector<std::pair<std::string, std::string>> attributes;
};

Copied copy(const Token& t) {
  Copied c{t.kind, std::string(t.name), std::string(t.data), {}};
  for (const auto& a : t.attributes) c.attributes.emplace_back(a.name, a.value);
  return c;
}

// The one token before the end of the input.
Copied only_token(Tokenizer& tokenizer) {
  Copied t = copy(tokenizer.next());
  EXPECT_EQ(tokenizer.next().kind, TokenKind::end_of_file);
  return t;
}

// Text that is one stretch of the input comes out as a view into it, not as a copy.
TEST(HtmlTokenizer, PlainTextAndValuesAreViewsIntoTheInput) {
  const std::string page = "<p class=\"note body\">Hello, world</p>";
  Tokenizer tokenizer(page);
  const Token p = tokenizer.next();
  ASSERT_EQ(p.attributes.size(), 1u);
  EXPECT_EQ(p.attributes[0].value.data(), page.data() + 10);
  const Token text = tokenizer.next();
  EXPECT_EQ(text.data, "Hello, world");
  EXPECT_EQ(text.data.data(), page.data() + 21);
}

// Empty comments, attribute values and doctype identifiers are empty views with a pointer, so
// that the tree builder may copy them with memcpy.
TEST(HtmlTokenizer, EmptyTextsAreNotNullViews) {
  const std::string page = "<!----><a b><!DOCTYPE x PUBLIC \"\" \"\">";
  Tokenizer tokenizer(page);
  EXPECT_NE(tokenizer.next().data.data(), nullptr);
  const Token a = tokenizer.next();
  ASSERT_EQ(a.attributes.size(), 1u);
  EXPECT_NE(a.attributes[0].value.data(), nullptr);
  const Token doctype = tokenizer.next();
  EXPECT_NE(doctype.public_id.data(), nullptr);
  EXPECT_NE(doctype.system_id.data(), nullptr);
}

// U+0000 in the data state comes as a token of its own, between the runs around it.
TEST(HtmlTokenizer, NulInDataIsATokenOfItsOwn) {
  const std::string page("a\0b\0", 4);
  Tokenizer tokenizer(page);
  std::vector<std::string> runs;
  for (Token t = tokenizer.next(); t.kind != TokenKind::end_of_file; t = tokenizer.next())
    runs.emplace_back(t.data);
  EXPECT_EQ(runs, (std::vector<std::string>{"a", std::string(1, '\0'), "b", std::string(1, '\0')}));
}

// Preprocessing: CR LF and lone CR become LF, ill-formed UTF-8 becomes U+FFFD per maximal
// subpart, everywhere (text, attribute values, comments).
TEST(HtmlTokenizer, NewlinesAndIllFormedUtf8AreNormalisedFirst) {
  const std::string page = "a\r\nb\rc\xE6\x97<x y='\r\xFF'><!--\r\n\xC0-->";
  Tokenizer tokenizer(page);
  EXPECT_EQ(tokenizer.next().data, "a\nb\nc\xEF\xBF\xBD");
  const Token tag = tokenizer.next();
  ASSERT_EQ(tag.attributes.size(), 1u);
  EXPECT_EQ(tag.attributes[0].value, "\n\xEF\xBF\xBD");
  EXPECT_EQ(tokenizer.next().data, "\n\xEF\xBF\xBD");
}

// Above sixteen attributes the repeated-name check switches to a hash set; the first value
// still wins, and a tag with very many attributes takes linear time.
TEST(HtmlTokenizer, RepeatedAttributesAmongManyKeepTheFirst) {
  std::string page = "<a";
  for (int i = 0; i < 100000; ++i)
    page += " n" + std::to_string(i % 50000) + "=" + std::to_string(i);
  page += ">";
  Tokenizer tokenizer(page);
  const Copied t = only_token(tokenizer);
  ASSERT_EQ(t.attributes.size(), 50000u);
  EXPECT_EQ(t.attributes[20], std::make_pair(std::string("n20"), std::string("20")));
  EXPECT_EQ(t.attributes[49999].second, "49999");
}

// Hostile inputs: each must give the standard's tokens without quadratic work or a copy per
// character (the tests run under AddressSanitizer in CI's sanitizer build too).
TEST(HtmlTokenizer, HostileInputs) {
  constexpr std::size_t kMiB = 1 << 20;
  {
    // 3 MiB of "&amp" without semicolons: each is a legacy reference that stands without one.
    std::string page;
    for (std::size_t i = 0; i < 3 * kMiB / 4; ++i) page += "&amp";
    Tokenizer tokenizer(page);
    const Copied t = only_token(tokenizer);
    EXPECT_TRUE(t.data == std::string(3 * kMiB / 4, '&'));
  }
  {
    // ... and inside an attribute value, where "&amp" followed by a letter stays as written.
    std::string value;
    for (std::size_t i = 0; i < kMiB / 4; ++i) value += "&ampx";
    const std::string page = "<a href=\"" + value + "\">";
    Tokenizer tokenizer(page);
    const Copied t = only_token(tokenizer);
    ASSERT_EQ(t.attributes.size(), 1u);
    EXPECT_TRUE(t.attributes[0].second == value);
  }
  {
    // One 3 MiB attribute value.
    const std::string value(3 * kMiB, 'v');
    const std::string page = "<meta content=\"" + value + "\">";
    Tokenizer tokenizer(page);
    const Copied t = only_token(tokenizer);
    ASSERT_EQ(t.attributes.size(), 1u);
    EXPECT_EQ(t.attributes[0].second.size(), value.size());
  }
  {
    // A comment that never closes runs to the end of the input.
    const std::string page = "<!--" + std::string(3 * kMiB, '-') + "x";
    Tokenizer tokenizer(page);
    const Copied t = only_token(tokenizer);
    EXPECT_EQ(t.kind, TokenKind::comment);
    EXPECT_EQ(t.data.size(), 3 * kMiB + 1);  // every dash, then "x"
  }
  {
    // "</" and 1 MiB of letters, in RCDATA with an inappropriate end tag, then at the end.
    const std::string letters(kMiB, 'T');
    const std::string unclosed = "</" + letters;
    Tokenizer rcdata(unclosed);
    rcdata.set_state(TokenizerState::rcdata);
    rcdata.set_last_start_tag("title");
    EXPECT_TRUE(only_token(rcdata).data == "</" + letters);
    const std::string closed = "</" + letters + ">";
    Tokenizer data(closed);
    const Copied t = only_token(data);
    EXPECT_EQ(t.kind, TokenKind::end_tag);
    EXPECT_TRUE(t.name == std::string(kMiB, 't'));
  }
  {
    // U+0000 everywhere: one token each in data, U+FFFD in names, values and comments.
    const std::string nuls(kMiB, '\0');
    Tokenizer tokenizer(nuls);
    std::size_t tokens = 0;
    for (Token t = tokenizer.next(); t.kind != TokenKind::end_of_file; t = tokenizer.next()) {
      ASSERT_EQ(t.data, std::string_view("\0", 1));
      ++tokens;
    }
    EXPECT_EQ(tokens, kMiB);
    const std::string page = "<a" + nuls + " b='" + nuls + "'><!--" + nuls + "-->";
    Tokenizer tag(page);
    const Token a = tag.next();
    EXPECT_EQ(a.name.size(), 1 + 3 * kMiB);
    ASSERT_EQ(a.attributes.size(), 1u);
    EXPECT_EQ(a.attributes[0].value.size(), 3 * kMiB);
    EXPECT_EQ(tag.next().data.size(), 3 * kMiB);
  }
  {
    // Text that is not UTF-8 at all: every byte above 0x7F is one U+FFFD.
    std::string page(kMiB, '\xFF');
    Tokenizer tokenizer(page);
    EXPECT_EQ(only_token(tokenizer).data.size(), 3 * kMiB);
  }
}

}  // namespace
