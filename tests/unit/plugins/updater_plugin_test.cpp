/*
 * Checks that the updater plugin's setup accepts the program's own settings, or none at all, and
 * refuses malformed settings with a specific text for each fault. Without settings, each updater
 * command is still claimed and answered with a rejection.
 */
#include "platform/plugins/updater_plugin.hpp"

#include <gtest/gtest.h>

#include "context/updater_settings.hpp"

namespace qv::plugins {
namespace {

struct Host : app::PluginHost {
  app::ManagedState managed;
  app::ManagedState& state() override { return managed; }
};

// Uses a fresh host for each call so that state managed by one setup cannot affect the next.
std::string setup_outcome(const nlohmann::json& settings) {
  Host host;
  auto ready = make_updater_plugin()->setup(host, settings);
  return ready ? "ok" : ready.error();
}

TEST(UpdaterPlugin, TakesTheProgramsSettingsAndRefusesMalformedOnes) {
  EXPECT_EQ(setup_outcome(context::to_json(context::updater_settings("https://app.example"))),
            "ok");
  // Null settings are taken as an unconfigured updater: setup succeeds, and commands are refused
  // later, as the next test shows.
  EXPECT_EQ(setup_outcome(nullptr), "ok");
  const std::string endpoints = "updater `endpoints` must be an array of strings";
  EXPECT_EQ(setup_outcome({{"endpoints", "https://a.example"}, {"pubkey", "k"}}), endpoints);
  EXPECT_EQ(setup_outcome({{"endpoints", {1}}, {"pubkey", "k"}}), endpoints);
  // An empty endpoints array passes its own check, so the missing pubkey is what gets reported.
  EXPECT_EQ(setup_outcome({{"endpoints", nlohmann::json::array()}}),
            "updater settings need the string `pubkey`");
  EXPECT_EQ(setup_outcome("https://a.example"), "updater settings must be an object");
}

TEST(UpdaterPlugin, AnswersEveryCommandWithAnErrorWhenItHasNoSettings) {
  Host host;
  auto plugin = make_updater_plugin();
  ASSERT_TRUE(plugin->setup(host, nullptr));
  for (const char* command : {"check", "download", "install", "download_and_install"}) {
    std::optional<nlohmann::json> rejected;
    app::CommandRequest request;
    // The request carries the full prefixed name, while handle is given the bare one.
    request.command = std::string("plugin:updater|") + command;
    request.args = {{"id", 1}};
    request.responder = std::make_shared<app::Responder>(
        [](std::string) {}, [&](nlohmann::json value) { rejected = value; });
    ASSERT_TRUE(plugin->handle(command, request)) << command;
    EXPECT_EQ(rejected, nlohmann::json("the updater is not configured")) << command;
  }
}

}  // namespace
}  // namespace qv::plugins
