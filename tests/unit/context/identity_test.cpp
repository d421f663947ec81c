// The product's version, name and main window label are each written once, in CMakeLists.txt.
// These are the places that show them; they must all show that one value, so that changing it
// there changes it everywhere. (The executable's version block is read back by the Windows
// resource test against the same values.)
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "build_config.hpp"
#include "context/application_context.hpp"
#include "shell/runtime_info.hpp"

namespace qv::context {
namespace {

// The value of the "fresh" parameter of an address's query.
std::string fresh_value(const web::Url& address) {
  const std::string query = address.query.value_or("");
  const auto start = query.find("fresh=");
  if (start == std::string::npos) return "<no fresh parameter>";
  const auto value = start + 6;
  return query.substr(value, query.find('&', value) - value);
}

// The text between `before` and the next `after` in `text`.
std::string between(std::string_view text, std::string_view before, std::string_view after) {
  const auto start = text.find(before);
  if (start == std::string_view::npos) return "<missing " + std::string(before) + ">";
  const auto value = start + before.size();
  return std::string(text.substr(value, text.find(after, value) - value));
}

const ApplicationContext& context() {
  static const ApplicationContext built = build_application_context(embedded_asset_table());
  return built;
}

TEST(Identity, OneVersionEverywhere) {
  const std::string version = build::kVersion;
  ASSERT_FALSE(version.empty());
  const auto& ctx = context();
  EXPECT_EQ(ctx.config.version, version);
  EXPECT_EQ(web::to_string(ctx.package_info.version), version);
  EXPECT_EQ(fresh_value(ctx.config.windows.at(0).url), version);
  EXPECT_EQ(fresh_value(ctx.config.build.dev_url), version);
  EXPECT_EQ(shell::serialize_runtime_info(shell::desktop_runtime_info()),
            R"({"desktop":true,"version":")" + version + R"("})");

  const std::string page = ctx.assets.get("/index.html").value_or("");
  const auto forward = web::parse_url(between(page, "content=\"0; url=", "\""));
  ASSERT_TRUE(forward) << page;
  EXPECT_EQ(forward->href(), ctx.config.windows.at(0).url.href());
}

TEST(Identity, OneProductNameEverywhere) {
  const std::string name = build::kProductName;
  ASSERT_FALSE(name.empty());
  const auto& ctx = context();
  EXPECT_EQ(ctx.config.product_name, name);
  EXPECT_EQ(ctx.package_info.name, name);
  EXPECT_EQ(ctx.config.windows.at(0).title, name);

  const std::string page = ctx.assets.get("/index.html").value_or("");
  EXPECT_EQ(between(page, "<title>", "</title>"), name);
  EXPECT_EQ(between(page, "<p>\xE6\xAD\xA3\xE5\x9C\xA8\xE6\x89\x93\xE5\xBC\x80", "...</p>"), name);
}

TEST(Identity, OneMainWindowLabelEverywhere) {
  const std::string label = build::kMainWindowLabel;
  ASSERT_FALSE(label.empty());
  const auto& ctx = context();
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  EXPECT_EQ(ctx.config.windows[0].label, label);
  // The grants name the window by that label: the start page in it may call the program.
  const acl::PageOrigin start_page{acl::PageOrigin::Kind::Remote, ctx.config.windows[0].url.href()};
  EXPECT_TRUE(
      ctx.permission_authority.check("desktop_runtime_info", label, label, start_page).has_value());
  EXPECT_FALSE(ctx.permission_authority
                   .check("desktop_runtime_info", label + "-other", label + "-other", start_page)
                   .has_value());
}

}  // namespace
}  // namespace qv::context
