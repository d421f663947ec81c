/*
 * Tests the update-manifest parser, the RFC 3339 date-time check, the choice of a download for a
 * platform and the filling of endpoint placeholders. Each test feeds text into the public
 * functions and compares a rendered outcome. Parse results become "ok <version>" or the error
 * text, and a picked download becomes "url signature" or the pick's error. The nesting limit is
 * checked right at its edge, so moving the limit by one breaks the test.
 */
#include <gtest/gtest.h>

#include "platform/plugins/update_check.hpp"
#include "platform/plugins/update_manifest.hpp"

namespace qv::plugins {
namespace {

// A manifest whose "x" holds `arrays` arrays inside one another: nesting depth `arrays` + 1.
std::string nested_manifest(std::size_t arrays) {
  // For arrays = 2 the body is {"version":"0.2.0","x":[[]]}: the object is one level and the two
  // arrays are two more, giving a depth of 3.
  return R"({"version":"0.2.0","x":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
}

// Folds success and failure into one string so that the table below can compare both with a
// prefix. The version is printed through web::to_string, and the cases show that any leading "v"
// in the body is gone by then.
std::string outcome(const std::expected<UpdateManifest, std::string>& parsed) {
  return parsed ? "ok " + web::to_string(parsed->version) : parsed.error();
}

// A null notes, pub_date or platforms counts as absent. Some errors end with detail from the
// version or URL parser, so only their start is fixed here.
TEST(UpdateManifest, ParsesTheFormAndDescribesWhatIsWrong) {
  const struct {
    const char* body;
    const char* expected;  // "ok <version>" or the start of the error
  } cases[] = {
      {R"({"version":"v0.2.0"})", "ok 0.2.0"},
      {R"({"version":"vv1.0.0-beta.1+build"})", "ok 1.0.0-beta.1+build"},
      {R"({"version":"0.2.0","notes":null,"pub_date":null,"platforms":null})", "ok 0.2.0"},
      {R"({"version":"0.2.0","pub_date":"2026-02-28T23:59:60.25+08:00"})", "ok 0.2.0"},
      {"{\"version\":\"0.2.0\"", "[json.exception.parse_error.101]"},
      {"[]", "invalid type: the update manifest must be a JSON object"},
      {"{}", "missing field `version`"},
      {R"({"version":2})", "invalid type for `version`: expected a string"},
      {R"({"version":"0.2"})", "invalid value for `version` \"0.2\": "},
      {R"({"version":"01.2.0"})", "invalid value for `version` \"01.2.0\": "},
      {R"({"version":"0.2.0","notes":1})", "invalid type for `notes`: expected a string"},
      {R"({"version":"0.2.0","pub_date":"2026-02-29T00:00:00Z"})",
       "invalid value for `pub_date`: \"2026-02-29T00:00:00Z\" is not an RFC 3339 date-time"},
      {R"({"version":"0.2.0","platforms":[]})", "invalid type for `platforms`: expected an object"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"https://a.example/x"}}})",
       "missing field `platforms.linux-x86_64.signature`"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"signature":"c2ln"}}})",
       "missing field `platforms.linux-x86_64.url`"},
      {R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"no url","signature":"c2ln"}}})",
       "invalid URL in `platforms.linux-x86_64.url`: "},
      {R"({"version":"0.2.0","url":"https://[::1/x"})", "invalid URL in `url`: "},
  };
  // starts_with gives only true or false, so the failure message parses again to show the whole
  // outcome.
  for (const auto& c : cases)
    EXPECT_TRUE(outcome(parse_update_manifest(c.body)).starts_with(c.expected))
        << c.body << "\n  gave: " << outcome(parse_update_manifest(c.body));

  // 511 arrays make a depth of 512, which still parses; 512 arrays make a depth of 513, which
  // gives the too-deep text. The limit is therefore exactly 512 levels.
  EXPECT_EQ(outcome(parse_update_manifest(nested_manifest(511))), "ok 0.2.0");
  EXPECT_EQ(outcome(parse_update_manifest(nested_manifest(512))), kManifestTooDeepText);
}

// A lowercase t and z pass, second 60 passes, and so does an offset as far out as +14:00. A
// fraction needs at least one digit and an offset needs its colon. Trailing text fails, and so
// does a day the month lacks or the 29th of February in a century year that is not a leap year.
TEST(UpdateManifest, RecognisesRfc3339DateTimes) {
  for (const char* good : {"2026-12-17T04:48:31Z", "2024-02-29t00:00:00z", "2026-01-01T00:00:00.1Z",
                           "1999-12-31T23:59:60-00:30", "2026-06-30T12:00:00+14:00"})
    EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
  for (const char* bad :
       {"", "2026-12-17", "2026-12-17 04:48:31Z", "2026-12-17T04:48Z", "2026-13-01T00:00:00Z",
        "2026-04-31T00:00:00Z", "2100-02-29T00:00:00Z", "2026-01-01T24:00:00Z",
        "2026-01-01T00:60:00Z", "2026-01-01T00:00:61Z", "2026-01-01T00:00:00.Z",
        "2026-01-01T00:00:00", "2026-01-01T00:00:00+0800", "2026-01-01T00:00:00+08:00x",
        "2026-01-01T00:00:00Zz", "+026-01-01T00:00:00Z"})
    EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
}

// Parse failures get a prefix so that they cannot be taken for an error from pick_download.
std::string picked(std::string_view body, const PlatformChoice& choice) {
  auto manifest = parse_update_manifest(body);
  if (!manifest) return "unparsed: " + manifest.error();
  auto download = pick_download(*manifest, choice);
  return download ? download->url.href() + " " + download->signature : download.error();
}

// platform_keys tries the key with the bundle type first, then the short key. A target named by
// the page replaces both keys, with no fallback to ours. The top-level url and signature are used
// only when there is no platforms object: other_os has top-level ones too and still fails.
TEST(UpdateManifest, PicksTheLongKeyThenTheShortOneOrThePagesTargetAlone) {
  const auto ours = platform_keys("linux", "x86_64", "deb", std::nullopt);
  ASSERT_EQ(ours.keys, (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
  const auto page = platform_keys("linux", "x86_64", "deb", "windows-x86_64");
  const std::string both = R"({"version":"1.0.0","platforms":{
      "linux-x86_64":{"url":"https://a.example/short","signature":"s"},
      "linux-x86_64-deb":{"url":"https://a.example/long","signature":"l"}}})";
  const std::string short_only = R"({"version":"1.0.0","platforms":{
      "linux-x86_64":{"url":"https://a.example/short","signature":"s"}}})";
  const std::string other_os = R"({"version":"0.0.1","platforms":{
      "windows-x86_64-nsis":{"url":"https://a.example/setup.exe","signature":"w"}},
      "url":"https://a.example/top","signature":"t"})";
  const std::string top = R"({"version":"1.0.0","url":"https://a.example/top","signature":"t"})";

  EXPECT_EQ(picked(both, ours), "https://a.example/long l");
  EXPECT_EQ(picked(short_only, ours), "https://a.example/short s");
  EXPECT_EQ(picked(other_os, ours),
            "None of the fallback platforms `linux-x86_64-deb, linux-x86_64` were found in the "
            "response `platforms` object");
  // Only the page's key is named in the error, even though the manifest holds both of our keys.
  EXPECT_EQ(picked(both, page),
            "the platform `windows-x86_64` was not found in the response `platforms` object");
  EXPECT_EQ(picked(other_os, platform_keys("linux", "x86_64", "deb", "windows-x86_64-nsis")),
            "https://a.example/setup.exe w");
  // With no platforms object, both the top-level url and the signature are needed; missing either
  // one gives its own fixed text.
  EXPECT_EQ(picked(top, ours), "https://a.example/top t");
  EXPECT_EQ(picked(R"({"version":"1.0.0","signature":"t"})", ours), kNoUrlText);
  EXPECT_EQ(picked(R"({"version":"1.0.0","url":"https://a.example/top"})", ours), kNoSignatureText);
}

// The default environment fills the target as linux, the arch as x86_64 and the bundle type as
// deb. Percent-encoded placeholders are filled first and then the literal ones, and an unknown
// placeholder is left as written.
TEST(UpdateEndpoint, FillsEncodedPlaceholdersBeforeLiteralOnes) {
  UpdaterEnvironment env;
  env.current_version = "0.1.6";
  EXPECT_EQ(fill_endpoint("https://h/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}/"
                          "%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D-{{target}}{{unknown}}",
                          env, std::nullopt),
            "https://h/linux/x86_64/0.1.6/deb/linux-x86_64-linux{{unknown}}");
  // A target passed in replaces the default in {{target}}.
  EXPECT_EQ(fill_endpoint("https://h/latest-{{target}}-{{arch}}.json", env, "darwin"),
            "https://h/latest-darwin-x86_64.json");
  // Literal forms are filled last, so an encoded form that a value brings in stays as it is.
  EXPECT_EQ(fill_endpoint("https://h/{{target}}", env, "%7B%7Barch%7D%7D"),
            "https://h/%7B%7Barch%7D%7D");
}

}  // namespace
}  // namespace qv::plugins
