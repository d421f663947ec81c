#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/web/url_pattern.hpp"

namespace qv::web {
namespace {

using nlohmann::json;

// The data holds JavaScript strings, some with lone UTF-16 surrogates. The URL Pattern API takes
// them as USVStrings, which turns each lone surrogate into U+FFFD; do the same before parsing.
std::string replace_lone_surrogates(const std::string& text) {
  const auto unit = [&](std::size_t at) -> long {
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    return std::strtol(text.substr(at + 2, 4).c_str(), nullptr, 16);
  };
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    const long u = unit(i);
    if (u < 0xD800 || u > 0xDFFF) {  // another escape, copied whole
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    const long next = unit(i + 6);
    if (u <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(text, i, 12);
      i += 12;
    } else {
      out += "\\uFFFD";
      i += 6;
    }
  }
  return out;
}

std::optional<std::string> field(const json& object, const char* key) {
  if (!object.contains(key)) return std::nullopt;
  return object.at(key).get<std::string>();
}

// Turns a pattern argument list of the shared test data into something this matcher takes:
// a constructor string without base URL, or an init dictionary without base URL.
std::optional<std::expected<UrlPattern, UrlPatternError>> compile_case(const json& args) {
  if (args.empty()) return UrlPattern::compile(UrlPatternInit{});
  if (args.size() != 1) return std::nullopt;  // base URL or options: not built here
  const json& arg = args[0];
  if (arg.is_string()) return UrlPattern::compile(arg.get<std::string>());
  if (!arg.is_object() || arg.contains("baseURL")) return std::nullopt;
  UrlPatternInit init;
  init.protocol = field(arg, "protocol");
  init.username = field(arg, "username");
  init.password = field(arg, "password");
  init.hostname = field(arg, "hostname");
  init.port = field(arg, "port");
  init.pathname = field(arg, "pathname");
  init.search = field(arg, "search");
  init.hash = field(arg, "hash");
  return UrlPattern::compile(init);
}

// Every case of the shared URL Pattern data whose pattern this matcher builds: a pattern the
// standard rejects must not compile, and each address input must match exactly when the data
// expects a match. Cases using regexp groups, base URLs or options are skipped, never matched.
TEST(UrlPatternWpt, SupportedCasesAgreeWithTheStandard) {
  std::ifstream file(QV_TEST_DATA_DIR "/wpt/urlpatterntestdata.json");
  ASSERT_TRUE(file.good());
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const json cases = json::parse(replace_lone_surrogates(text));
  int compiled = 0, matched = 0, rejected = 0, skipped = 0;
  for (const json& c : cases) {
    const std::string label = c.at("pattern").dump();
    auto pattern = compile_case(c.at("pattern"));
    const bool expect_error = c.contains("expected_obj") && c["expected_obj"] == "error";
    if (!pattern || (!*pattern && pattern->error() == UrlPatternError::Unsupported)) {
      ++skipped;
      continue;
    }
    if (expect_error) {
      EXPECT_FALSE(pattern->has_value()) << label << " should not compile";
      ++rejected;
      continue;
    }
    if (!pattern->has_value()) {
      ADD_FAILURE() << label << " was rejected";
      continue;
    }
    ++compiled;
    if (!c.contains("inputs")) continue;
    const json& inputs = c["inputs"];
    if (inputs.size() != 1 || !inputs[0].is_string()) continue;
    const json& expected = c.at("expected_match");
    if (expected.is_string()) continue;  // the call itself throws in the standard
    const std::string address = inputs[0].get<std::string>();
    EXPECT_EQ((*pattern)->test(address), !expected.is_null()) << label << " ~ " << address;
    ++matched;
  }
  std::cout << "compiled " << compiled << ", matched " << matched << ", rejected " << rejected
            << ", skipped " << skipped << "\n";
  // Floors at what the matcher supports today: a change that turns supported cases into
  // unsupported ones fails here instead of passing with fewer cases checked.
  EXPECT_GE(compiled, 241);
  EXPECT_GE(matched, 48);
  EXPECT_GE(rejected, 35);
  EXPECT_LE(skipped, 93);
}

TEST(UrlPattern, ConstructorStringsOfTheGrants) {
  struct Row {
    std::string input;
    std::optional<std::string> hostname, port, pathname, search, hash;
  };
  const std::vector<Row> rows = {
      {"https://app.quorvane.com/*", "app.quorvane.com", "", "/*", std::nullopt, std::nullopt},
      {"https://127.0.0.1:47443/*", "127.0.0.1", "47443", "/*", std::nullopt, std::nullopt},
      {"https://a.example", "a.example", "", std::nullopt, std::nullopt, std::nullopt},
      {"https://a.example?q#f", "a.example", "", "/", "q", "f"},
  };
  for (const Row& row : rows) {
    auto init = parse_constructor_string(row.input);
    ASSERT_TRUE(init.has_value()) << row.input;
    EXPECT_EQ(init->protocol, "https") << row.input;
    EXPECT_EQ(init->hostname, row.hostname) << row.input;
    EXPECT_EQ(init->port, row.port) << row.input;
    EXPECT_EQ(init->pathname, row.pathname) << row.input;
    EXPECT_EQ(init->search, row.search) << row.input;
    EXPECT_EQ(init->hash, row.hash) << row.input;
    EXPECT_FALSE(init->username.has_value()) << row.input;
  }
}

TEST(UrlPattern, UnbuildableShapesAreErrorsNotMatches) {
  struct Row {
    std::string input;
    UrlPatternError error;
  };
  const std::vector<Row> rows = {
      {"/relative/*", UrlPatternError::Invalid},  // no protocol and no base URL
      {"https://a.example:99999/*", UrlPatternError::Invalid},
      {"https://a.example/:id/:id", UrlPatternError::Invalid},
      {"https://a.example/(\\d+)", UrlPatternError::Unsupported},
      {"https://a.example/(unclosed", UrlPatternError::Invalid},
      {"https://a.example/{x", UrlPatternError::Invalid},
  };
  for (const Row& row : rows) {
    auto pattern = UrlPattern::compile(row.input);
    ASSERT_FALSE(pattern.has_value()) << row.input;
    EXPECT_EQ(pattern.error(), row.error) << row.input;
  }
}

}  // namespace
}  // namespace qv::web
