/*
 * Checks the application context built from the embedded asset table. It covers compressed asset
 * lookup, identity and package info, the default window icon, the main window, security and bundle
 * settings, and the updater settings with their signing key. The context is built once into a
 * static that most tests share, and the asset tests also build tables of their own. Expected
 * addresses and names are derived from the build_config constants, while the literal sizes and
 * flags pin the configuration itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "build_config.hpp"
#include "context/application_context.hpp"
#include "context/embedded_constants.hpp"

namespace qv::context {
namespace {

const std::string kEndpoint = build::kWebAppEndpoint;
// The start path carries the version as the fresh query value, so each version has its own
// address.
const std::string kStartPath = std::string("/login?desktop=1&fresh=") + build::kVersion;
const std::string kStartAddress = kEndpoint + kStartPath;

// Decodes standard base64 for the key checks: each symbol adds six bits, and once eight are
// pending the oldest eight become one byte, so two symbols give 12 bits, one byte with 4 left
// over. Decoding stops at the first padding sign.
std::string base64_decode(std::string_view text) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const auto value = kAlphabet.find(c);
    // A symbol outside the alphabet returns a marker that cannot equal the expected text.
    if (value == std::string_view::npos) return "<not base64>";
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    // count stays under 14, so the bits still needed always fit in the 32-bit value even as older
    // bits shift out.
    count += 6;
    if (count >= 8) {
      count -= 8;
      // Shifting by the leftover count picks out the eight oldest pending bits.
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

const ApplicationContext& context() {
  // Built once, so the icon and config tests read the same instance.
  static const ApplicationContext built = build_application_context(embedded_asset_table());
  return built;
}

TEST(EmbeddedAssets, IndexPageIsTheFifteenLinePlaceholderWithCrlf) {
  // The expected page ends every line in CRLF and splices in the start address and product name,
  // so the redirect and title follow the build constants.
  const std::string expected =
      "<!doctype html>\r\n"
      "<html lang=\"zh-CN\">\r\n"
      "  <head>\r\n"
      "    <meta charset=\"utf-8\" />\r\n"
      "    <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\r\n"
      "    <meta\r\n"
      "      http-equiv=\"refresh\"\r\n"
      "      content=\"0; url=" +
      kStartAddress +
      "\"\r\n"
      "    />\r\n"
      "    <title>" +
      std::string(build::kProductName) +
      "</title>\r\n"
      "  </head>\r\n"
      "  <body>\r\n"
      "    <p>\xE6\xAD\xA3\xE5\x9C\xA8\xE6\x89\x93\xE5\xBC\x80" +
      std::string(build::kProductName) +
      "...</p>\r\n"
      "  </body>\r\n"
      "</html>\r\n";
  const auto table = embedded_asset_table();
  EXPECT_EQ(table.get("/index.html"), expected);
  // The context holds its own copy, which answers the same.
  EXPECT_EQ(context().assets.get("/index.html"), expected);
}

TEST(EmbeddedAssets, OnlyTheExactKeyMatches) {
  const auto table = embedded_asset_table();
  using namespace std::string_view_literals;
  // Lookups do no normalizing: a missing leading slash, a case change, a trailing slash, a query,
  // a doubled slash or an embedded NUL all miss.
  for (std::string_view path :
       {"index.html"sv, "/"sv, ""sv, "/index.html/"sv, "/INDEX.HTML"sv, "/index.htm"sv,
        "/index.html?x=1"sv, "//index.html"sv, "/index.html\0"sv}) {
    EXPECT_EQ(table.get(path), std::nullopt) << "path: " << path;
  }
}

TEST(EmbeddedAssets, StreamsThatDoNotDecompressYieldNothing) {
  // Bytes that are not a valid stream, half of the real index stream, the full stream with one
  // extra byte, and an empty stream each make get return nullopt rather than partial text.
  const std::vector<std::uint8_t> garbage = {0x1b, 0xff, 0xff, 0xff, 0x00, 0x12};
  const std::vector<std::uint8_t> truncated(kIndexHtmlBrotli.begin(),
                                            kIndexHtmlBrotli.begin() + kIndexHtmlBrotli.size() / 2);
  std::vector<std::uint8_t> trailing(kIndexHtmlBrotli.begin(), kIndexHtmlBrotli.end());
  trailing.push_back(0);
  const EmbeddedAssetTable table(
      {{"/garbage", garbage}, {"/truncated", truncated}, {"/trailing", trailing}, {"/empty", {}}});
  for (std::string_view path : {"/garbage", "/truncated", "/trailing", "/empty"}) {
    EXPECT_EQ(table.get(path), std::nullopt) << "path: " << path;
  }
}

TEST(EmbeddedAssets, NoPageCarriesContentSecurityPolicyHashes) {
  // csp_hashes is empty both for known pages and for paths with no asset.
  for (std::string_view path : {"/index.html", "/", "/missing"}) {
    EXPECT_TRUE(context().assets.csp_hashes(path).empty()) << "path: " << path;
  }
}

TEST(ApplicationContext, IdentityAgreesEverywhere) {
  const auto& ctx = context();
  EXPECT_EQ(ctx.config.product_name, build::kProductName);
  EXPECT_EQ(ctx.config.version, build::kVersion);
  // The identifier is 19 characters of lower-case letters and dots only.
  EXPECT_EQ(ctx.config.identifier.size(), 19u);
  EXPECT_TRUE(std::ranges::all_of(ctx.config.identifier, [](char c) {
    return (c >= 'a' && c <= 'z') || c == '.';
  })) << ctx.config.identifier;

  const auto& package = ctx.package_info;
  EXPECT_EQ(package.name, ctx.config.product_name);
  // The package version formats back to the build version exactly, with no pre-release or build
  // part.
  EXPECT_EQ(web::to_string(package.version), build::kVersion);
  EXPECT_TRUE(package.version.pre_release.empty());
  EXPECT_TRUE(package.version.build.empty());
  EXPECT_TRUE(package.authors.empty());
  EXPECT_TRUE(package.description.empty());
  EXPECT_EQ(package.package_name, "vorlin-plenwax-ai-desktop");
}

TEST(ApplicationContext, DefaultIconIsAnOpaque32PixelSquareAndTheRestIsAbsent) {
  const auto& ctx = context();
  ASSERT_TRUE(ctx.default_window_icon.has_value());
  const auto& icon = *ctx.default_window_icon;
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  // 32 by 32 pixels at four bytes each is 4096 bytes; every fourth byte from index 3 is alpha and
  // must be 255.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  for (std::size_t i = 3; i < icon.rgba.size(); i += 4) {
    ASSERT_EQ(icon.rgba[i], 255) << "pixel " << i / 4;
  }
  // Referenced in place: a second build points at the same pixels.
  const auto again = build_application_context(embedded_asset_table());
  // Equal data pointers across two builds show that the pixels are not copied for each context.
  EXPECT_EQ(again.default_window_icon->rgba.data(), icon.rgba.data());

  EXPECT_FALSE(ctx.app_icon.has_value());
  EXPECT_FALSE(ctx.plugin_page_scripts.has_value());
}

TEST(ApplicationConfig, TheOneMainWindow) {
  const auto& config = context().config;
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& w = config.windows.front();
  EXPECT_EQ(w.label, build::kMainWindowLabel);
  EXPECT_TRUE(w.create);
  // The window opens on the start address, whose ending ties the fresh query to the configured
  // version.
  EXPECT_EQ(w.url.href(), kStartAddress);
  EXPECT_TRUE(w.url.href().ends_with("/login?desktop=1&fresh=" + config.version));
  EXPECT_EQ(w.title, config.product_name);
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 820);
  EXPECT_EQ(w.min_width, 980);
  EXPECT_EQ(w.min_height, 680);
  EXPECT_FALSE(w.max_width.has_value());
  EXPECT_FALSE(w.max_height.has_value());
  EXPECT_FALSE(w.x.has_value() || w.y.has_value() || w.center);
  EXPECT_TRUE(w.drag_drop_enabled);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable);
  EXPECT_TRUE(w.visible && w.focus && w.focusable && w.decorations && w.shadow);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.always_on_top ||
               w.always_on_bottom || w.visible_on_all_workspaces || w.content_protected ||
               w.skip_taskbar);
  EXPECT_TRUE(w.javascript_enabled && w.link_previews && w.autofill);
  EXPECT_FALSE(w.zoom_hotkeys_enabled || w.browser_extensions_enabled || w.incognito ||
               w.use_https_scheme);
  // The optional settings are all unset, which the test checks through their bool conversion.
  EXPECT_FALSE(w.user_agent || w.proxy_url || w.data_directory || w.additional_browser_args ||
               w.background_color || w.devtools || w.background_throttling);
}

TEST(ApplicationConfig, SecurityDevelopmentAndPackaging) {
  const auto& config = context().config;
  EXPECT_FALSE(config.security.csp.has_value());
  EXPECT_FALSE(config.security.dev_csp.has_value());
  EXPECT_FALSE(config.security.freeze_prototype);
  EXPECT_FALSE(config.security.asset_protocol_enabled);
  EXPECT_FALSE(config.security.with_global_api);
  EXPECT_TRUE(config.security.capabilities.empty());

  // The development address uses the same start path on the dev server.
  EXPECT_EQ(config.build.dev_url.href(), std::string(build::kDevServer) + kStartPath);
  EXPECT_EQ(config.build.frontend_dist, "../frontend");
  EXPECT_EQ(config.bundle.icons, (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                                           "icons/128x128@2x.png",
                                                           "icons/icon.icns", "icons/icon.ico"}));
  // Each bundle icon path must exist under the source root given by QV_SOURCE_DIR.
  for (const auto& icon : config.bundle.icons) {
    EXPECT_TRUE(std::ifstream(std::string(QV_SOURCE_DIR) + "/" + icon).good()) << icon;
  }
}

TEST(ApplicationConfig, PluginSettingsHoldOnlyTheUpdater) {
  const auto& settings = context().config.plugin_settings;
  // The updater is the only plugin with settings.
  ASSERT_EQ(settings.size(), 1u);
  ASSERT_TRUE(settings.contains("updater"));
  const auto& updater = settings.find("updater")->second;
  const std::string pubkey = updater.at("pubkey").get<std::string>();
  // JSON objects dump their keys in sorted order, so endpoints precedes pubkey, and {{target}} and
  // {{arch}} stay as literal text in the endpoint.
  EXPECT_EQ(updater.dump(), "{\"endpoints\":[\"" + kEndpoint +
                                "/downloads/latest-{{target}}-{{arch}}.json\"],\"pubkey\":\"" +
                                pubkey + "\"}");
  // 152 base64 characters decode to at most 114 bytes.
  EXPECT_EQ(pubkey.size(), 152u);
}

// The key is the committed public key file, and has a minisign public key's shape: an untrusted
// comment naming the key id, then "Ed", the 8-byte key id (little-endian) and the 32-byte key.
TEST(ApplicationConfig, UpdateKeyIsTheMinisignPublicKeyFile) {
  const auto& updater = context().config.plugin_settings.find("updater")->second;
  const std::string text = base64_decode(updater.at("pubkey").get<std::string>());

  // Read in binary mode, so line endings compare byte for byte with the decoded text.
  std::ifstream file(std::string(QV_SOURCE_DIR) + "/src/context/update_signing_key.pub",
                     std::ios::binary);
  const std::string committed{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(text, committed);

  // The decoded text must be exactly two lines, the comment and then the key line, each ending in
  // a newline.
  const auto newline = text.find('\n');
  ASSERT_NE(newline, std::string::npos);
  const std::string comment = text.substr(0, newline);
  const std::string key_line = text.substr(newline + 1);
  const std::string prefix = "untrusted comment: minisign public key ";
  ASSERT_TRUE(comment.starts_with(prefix)) << comment;
  ASSERT_TRUE(key_line.ends_with("\n"));
  ASSERT_EQ(key_line.find('\n'), key_line.size() - 1) << "more than two lines";

  // The key line decodes to 2 + 8 + 32 = 42 bytes.
  const std::string key = base64_decode(key_line.substr(0, key_line.size() - 1));
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(key.substr(0, 2), "Ed");
  std::string key_id_hex;
  // Walking bytes 9 down to 2 undoes the little-endian order, so the most significant byte comes
  // first in upper-case hex; a byte of 0x3C gives 3C.
  for (int i = 9; i >= 2; --i) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<std::uint8_t>(key[static_cast<std::size_t>(i)]);
    key_id_hex += kHex[byte >> 4];
    key_id_hex += kHex[byte & 15];
  }
  // The comment must end with that hex id, which ties the comment to the key bytes.
  EXPECT_EQ(comment.substr(prefix.size()), key_id_hex);
}

}  // namespace
}  // namespace qv::context
