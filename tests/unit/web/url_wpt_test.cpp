// Runs the web-platform-tests URL data: every parsing case with and without base, and the
// domain-to-ASCII cases through the host parser.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "platform/web/url.hpp"
#include "platform/web/url_host.hpp"

namespace {

using qv::web::parse_url;
using qv::web::Url;

// Reads the whole file from the wpt folder under QV_TEST_DATA_DIR; a missing file yields empty
// text, which nlohmann::json::parse rejects by throwing, so the test fails instead of silently
// running zero cases.
nlohmann::json load(const std::string& name) {
  std::ifstream in(std::string(QV_TEST_DATA_DIR) + "/wpt/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return nlohmann::json::parse(text.str());
}

// Uses dump() so the label shows the JSON-quoted, escaped strings, which keeps control and
// non-ASCII characters in the input visible in failure messages.
std::string describe(const nlohmann::json& test) {
  std::string out = "input " + test["input"].dump();
  if (test.contains("base")) out += " base " + test["base"].dump();
  return out;
}

TEST(UrlWpt, EveryParsingCase) {
  const nlohmann::json tests = load("urltestdata.json");
  std::size_t ran = 0;
  for (const auto& test : tests) {
    if (!test.is_object()) continue;  // comments between cases
    // Counts only object entries, so the check after the loop proves real cases ran.
    ++ran;
    const std::string input = test["input"];
    std::optional<Url> base;
    // A base that is not a string, such as null, leaves base empty and the input is parsed without
    // one.
    if (test["base"].is_string()) {
      auto parsed = parse_url(test["base"].get<std::string>());
      ASSERT_TRUE(parsed) << "base of " << describe(test);  // every base in the data is valid
      base = *std::move(parsed);
    }
    const auto url = parse_url(input, base ? &*base : nullptr);
    // Cases without a "failure" key count as expected successes; if a failing case parses anyway,
    // the message shows the href it produced.
    if (test.value("failure", false)) {
      EXPECT_FALSE(url) << describe(test) << " parsed as " << (url ? url->href() : "");
      continue;
    }
    // ADD_FAILURE is non-fatal, so one unexpected parse error is reported and the remaining cases
    // still run.
    if (!url) {
      ADD_FAILURE() << describe(test) << " failed: " << qv::web::to_string(url.error());
      continue;
    }
    const std::string context = describe(test);
    EXPECT_EQ(url->href(), test["href"].get<std::string>()) << context;
    EXPECT_EQ(url->protocol(), test["protocol"].get<std::string>()) << context;
    EXPECT_EQ(url->username, test["username"].get<std::string>()) << context;
    EXPECT_EQ(url->password, test["password"].get<std::string>()) << context;
    // The data's "host" field includes any port, hence host_and_port rather than hostname.
    EXPECT_EQ(url->host_and_port(), test["host"].get<std::string>()) << context;
    EXPECT_EQ(url->hostname(), test["hostname"].get<std::string>()) << context;
    EXPECT_EQ(url->port_text(), test["port"].get<std::string>()) << context;
    EXPECT_EQ(url->pathname(), test["pathname"].get<std::string>()) << context;
    EXPECT_EQ(url->search(), test["search"].get<std::string>()) << context;
    EXPECT_EQ(url->hash(), test["hash"].get<std::string>()) << context;
    if (test.contains("origin")) {
      EXPECT_EQ(url->origin(), test["origin"].get<std::string>()) << context;
    }
    // The serialization parses back to itself.
    const auto again = parse_url(url->href());
    // Substituting "failure" turns a failed reparse into a readable mismatch instead of
    // dereferencing an empty result.
    EXPECT_EQ(again ? again->href() : "failure", url->href()) << context;
  }
  EXPECT_GT(ran, 0u);
}

// The toascii cases go through the URL parser (as a special URL's host) and through the host
// parser directly; a null output means failure.
TEST(UrlWpt, EveryToAsciiCase) {
  const nlohmann::json tests = load("toascii.json");
  std::size_t ran = 0;
  for (const auto& test : tests) {
    if (!test.is_object()) continue;
    ++ran;
    const std::string input = test["input"];
    // Wrapping the input as the host of an https URL with a path sends it through the
    // special-scheme host handling of the full parser.
    const auto url = parse_url("https://" + input + "/x");
    const auto host = qv::web::parse_host(input, false);
    // A null output requires both routes to fail; otherwise both must produce exactly the given
    // ASCII host.
    if (test["output"].is_null()) {
      EXPECT_FALSE(url) << test.dump();
      EXPECT_FALSE(host) << test.dump();
      continue;
    }
    const std::string output = test["output"];
    EXPECT_EQ(url ? std::string(url->hostname()) : "failure", output) << test.dump();
    EXPECT_EQ(host ? host->text : "failure", output) << test.dump();
  }
  EXPECT_GT(ran, 0u);
}

}  // namespace
