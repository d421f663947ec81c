/*
 * Checks that only a development build sends the main window to the development server's start
 * path and adds that server as a local origin. With the flag off, the window keeps its configured
 * address and there is no extra origin.
 */
#include "context/development.hpp"

#include <gtest/gtest.h>

#include "build_config.hpp"
#include "context/identity.hpp"

namespace qv::context {
namespace {

TEST(DevelopmentBuild, MainWindowOpensTheDevelopmentStartAddressOnlyInADevelopmentBuild) {
  const auto config = build_application_config();
  // windows.at(0) is taken as the main window; at() throws std::out_of_range on an empty list
  // rather than reading past it.
  const auto& main = config.windows.at(0);
  EXPECT_EQ(window_start_address(config, main, false).href(), main.url.href());
  EXPECT_EQ(window_start_address(config, main, true).href(),
            std::string(build::kDevServer) + std::string(kStartPath));
  // Another window keeps its own address even in development.
  WindowSettings other = main;
  // The copy differs from the main window only in its label, so the label alone decides whether
  // the development address replaces the configured one.
  other.label = "other";
  EXPECT_EQ(window_start_address(config, other, true).href(), main.url.href());
}

TEST(DevelopmentBuild, OnlyADevelopmentBuildHasALocalOriginBesideTheShellScheme) {
  const auto config = build_application_config();
  EXPECT_EQ(development_local_origin(config, false), std::nullopt);
  EXPECT_EQ(development_local_origin(config, true), config.build.dev_url.origin());
  EXPECT_EQ(development_local_origin(config, true), std::string(build::kDevServer));
}

}  // namespace
}  // namespace qv::context
