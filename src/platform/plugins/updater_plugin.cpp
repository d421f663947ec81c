#include "platform/plugins/updater_plugin.hpp"

namespace qv::plugins {
namespace {

class UpdaterPlugin final : public app::Plugin {
 public:
  std::string_view name() const override { return "updater"; }

  std::expected<void, std::string> setup(app::PluginHost&,
                                         const nlohmann::json& settings) override {
    if (!settings.is_null() && !settings.is_object())
      return std::unexpected(std::string("updater settings must be an object"));
    settings_ = settings;
    return {};
  }

  // Check, download and install are not offered on this platform yet; the bridge answers them as
  // unknown commands.
  bool handle(std::string_view, app::CommandRequest&) override { return false; }

 private:
  nlohmann::json settings_;
};

}  // namespace

std::unique_ptr<app::Plugin> make_updater_plugin() {
  return std::make_unique<UpdaterPlugin>();
}

}  // namespace qv::plugins
