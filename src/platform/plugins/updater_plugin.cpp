/*
 * The updater plug-in reads its configuration and the page's command arguments, then runs check,
 * download and install as tasks on the async pool. setup fills in the running version from the
 * host when the environment has none, and it stores the signing key and endpoints; until those
 * settings exist, every command is refused. A check stores the update it finds in the shared
 * UpdateSlot under a fresh id, and download and install must name that id. A download marks the id
 * verified once the installer verifies. Install then refuses with kInstallUnsupportedText whenever
 * the id is known and verified.
 */
#include "platform/plugins/updater_plugin.hpp"

#include <mutex>
#include <optional>

#include "platform/app/async_runtime.hpp"
#include "platform/plugins/update_check.hpp"
#include "platform/plugins/update_download.hpp"
#include "platform/web/ascii.hpp"

namespace qv::plugins {
namespace {

constexpr std::string_view kDownloadOutOfMemoryText =
    "the installer download failed: out of memory";

struct Settings {
  std::vector<std::string> endpoints;
  std::string pubkey;
};

// Null settings mean the updater is unconfigured, which is not an error. `endpoints` is optional:
// {"pubkey": "k"} yields an empty endpoint list, while any non-string entry refuses the whole
// object.
std::expected<std::optional<Settings>, std::string> read_settings(const nlohmann::json& json) {
  if (json.is_null()) return std::nullopt;
  if (!json.is_object()) return std::unexpected(std::string("updater settings must be an object"));
  Settings settings;
  auto pubkey = json.find("pubkey");
  if (pubkey == json.end() || !pubkey->is_string())
    return std::unexpected(std::string("updater settings need the string `pubkey`"));
  settings.pubkey = pubkey->get<std::string>();
  if (auto endpoints = json.find("endpoints"); endpoints != json.end()) {
    if (!endpoints->is_array())
      return std::unexpected(std::string("updater `endpoints` must be an array of strings"));
    for (const auto& endpoint : *endpoints) {
      if (!endpoint.is_string())
        return std::unexpected(std::string("updater `endpoints` must be an array of strings"));
      settings.endpoints.push_back(endpoint.get<std::string>());
    }
  }
  return settings;
}

// Arguments that are not an object leave every option at its default, and `given` treats a null
// value as absent.
std::expected<UpdateCheckRequest, std::string> read_check_options(const app::CommandRequest& req) {
  UpdateCheckRequest options;
  if (!req.args.is_object()) return options;
  const auto& args = req.args;
  auto given = [&](const char* key) -> const nlohmann::json* {
    auto it = args.find(key);
    return it == args.end() || it->is_null() ? nullptr : &*it;
  };
  if (const auto* headers = given("headers")) {
    const auto bad =
        app::argument_type_text(req.command, "headers", "a map of header names to header values");
    if (!headers->is_object()) return std::unexpected(bad);
    for (const auto& [name, value] : headers->items()) {
      // Every header is checked before any option is returned, so a single bad header refuses the
      // whole check.
      if (!value.is_string() || !is_sendable_header(name, value.get_ref<const std::string&>()))
        return std::unexpected(bad);
      // The transport would send a given Host in place of its own, on every redirect too.
      if (web::ascii_iequals(name, "Host")) return std::unexpected(std::string(kHostHeaderText));
      options.headers.push_back({name, value.get<std::string>()});
    }
  }
  if (const auto* timeout = given("timeout")) {
    // The accepted range is 1 to 86,400,000 ms, which is one day. For example, 0 or 1.5 is
    // refused, and 5000 becomes five seconds.
    if (!timeout->is_number_integer() || timeout->get<std::int64_t>() <= 0 ||
        timeout->get<std::int64_t>() > 86'400'000)
      return std::unexpected(
          app::argument_type_text(req.command, "timeout", "a positive number of milliseconds"));
    options.timeout = std::chrono::milliseconds(timeout->get<std::int64_t>());
  }
  // Our transport takes its proxy from the environment only; sending the check past a proxy the
  // page asked for would be worse than refusing it.
  if (given("proxy"))
    return std::unexpected(std::string("the `proxy` option is not supported on this platform"));
  if (const auto* target = given("target")) {
    if (!target->is_string())
      return std::unexpected(app::argument_type_text(req.command, "target", "a string"));
    options.target = target->get<std::string>();
  }
  if (const auto* downgrades = given("allow_downgrades")) {
    if (!downgrades->is_boolean())
      return std::unexpected(app::argument_type_text(req.command, "allow_downgrades", "a boolean"));
    options.allow_downgrades = downgrades->get<bool>();
  }
  return options;
}

std::expected<std::uint64_t, std::string> read_update_id(const app::CommandRequest& req) {
  // Calling find is only valid on an object, so non-object arguments take end() and are reported
  // as a missing id.
  const auto it = req.args.is_object() ? req.args.find("id") : req.args.end();
  if (!req.args.is_object() || it == req.args.end() || it->is_null())
    return std::unexpected(app::missing_argument_text(req.command, "id"));
  // Whole numbers that a page wrote are read as unsigned or signed alike.
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0)
    return std::unexpected(app::argument_type_text(req.command, "id", "an update id"));
  return it->get<std::uint64_t>();
}

// The update of the latest check, shared by the tasks that download and install it. Only the
// fact that its installer verified is kept: the bytes themselves have no use on this platform
// and are released at once.
class UpdateSlot {
 public:
  // Each check replaces the previous entry, so only the latest id is known. Two checks give ids 1
  // and 2, after which get(1) fails. Ids start at 1, so 0 never matches.
  std::uint64_t put(FoundUpdate update) {
    std::lock_guard lock(mutex_);
    current_ = Entry{++last_id_, std::move(update), false};
    return last_id_;
  }
  std::expected<FoundUpdate, std::string> get(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    if (!current_ || current_->id != id) return std::unexpected(unknown(id));
    // The update is returned by value, so the long download runs with the lock released.
    return current_->update;
  }
  void mark_verified(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    // An id replaced by a newer check in the meantime is ignored. A download that finishes late
    // cannot mark the newer update verified.
    if (current_ && current_->id == id) current_->verified = true;
  }
  std::expected<void, std::string> require_verified(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    if (!current_ || current_->id != id) return std::unexpected(unknown(id));
    if (!current_->verified)
      return std::unexpected(std::string("the update has not been downloaded and verified"));
    return {};
  }

 private:
  static std::string unknown(std::uint64_t id) {
    return "no update with id " + std::to_string(id) + " is known; check for updates first";
  }
  struct Entry {
    std::uint64_t id;
    FoundUpdate update;
    bool verified;
  };
  mutable std::mutex mutex_;
  std::uint64_t last_id_ = 0;
  std::optional<Entry> current_;
};

class UpdaterPlugin final : public app::Plugin {
 public:
  explicit UpdaterPlugin(UpdaterEnvironment env)
      : env_(std::make_shared<const UpdaterEnvironment>(std::move(env))) {}

  std::string_view name() const override { return "updater"; }

  std::expected<void, std::string> setup(app::PluginHost& host,
                                         const nlohmann::json& settings) override {
    // The environment is shared as const, so it is copied, changed and swapped. Tasks already
    // holding the old pointer keep it.
    if (env_->current_version.empty()) {
      auto env = *env_;
      env.current_version = host.package_version();
      env_ = std::make_shared<const UpdaterEnvironment>(std::move(env));
    }
    auto read = read_settings(settings);
    if (!read) return std::unexpected(std::move(read.error()));
    // When the settings are null, settings_ keeps its previous value, which is null on the first
    // setup.
    if (*read) settings_ = std::make_shared<const Settings>(std::move(**read));
    return {};
  }

  bool handle(std::string_view command, app::CommandRequest& request) override {
    if (command == "check") {
      auto options = read_check_options(request);
      if (!options) return reject(request, std::move(options.error()));
      // The task owns the parsed options. Argument errors are answered at once, before the
      // settings are checked.
      return run(request, kNoReleaseText, [options = std::move(*options)](const Context& c) {
        auto found = check_for_update(c.settings->endpoints, *c.env, options);
        if (!found) return c.responder->reject_text(std::move(found.error()));
        // When no update is found, the answer is JSON null and the slot still holds the update of
        // an earlier check.
        if (!*found) return c.responder->resolve("null");
        const std::uint64_t id = c.slot->put(**found);
        c.responder->resolve(update_json(**found, id));
      });
    }
    // download_and_install sets both flags. For "install" alone, download is false, so the id must
    // already have been verified by an earlier download.
    const bool download = command == "download" || command == "download_and_install";
    const bool install = command == "install" || command == "download_and_install";
    // Returning false tells the host this command is not the plug-in's.
    if (!download && !install) return false;
    auto id = read_update_id(request);
    if (!id) return reject(request, std::move(id.error()));
    return run(request, kDownloadOutOfMemoryText, [id = *id, download, install](const Context& c) {
      if (download) {
        auto update = c.slot->get(id);
        if (!update) return c.responder->reject_text(std::move(update.error()));
        auto verified = download_verified_installer(*update, c.settings->pubkey, *c.env);
        if (!verified) return c.responder->reject_text(std::move(verified.error()));
        c.slot->mark_verified(id);
      }
      // A plain download resolves null once the id is marked verified.
      if (!install) return c.responder->resolve("null");
      if (!download)
        if (auto ready = c.slot->require_verified(id); !ready)
          return c.responder->reject_text(std::move(ready.error()));
      // Installers of this program are built for another system; running downloaded code is
      // never done here, however well it verified.
      c.responder->reject_text(std::string(kInstallUnsupportedText));
    });
  }

 private:
  // What a task holds on to: it may outlive the call that started it.
  struct Context {
    std::shared_ptr<const UpdaterEnvironment> env;
    std::shared_ptr<const Settings> settings;
    std::shared_ptr<UpdateSlot> slot;
    app::ResponderPtr responder;
  };

  // The command counts as handled because it has been answered, even though it failed.
  static bool reject(app::CommandRequest& request, std::string text) {
    request.responder->reject_text(std::move(text));
    return true;
  }

  // Memory running out in a task answers the command's own failure text, as for every command.
  template <class Task>
  bool run(app::CommandRequest& request, std::string_view out_of_memory_text, Task task) {
    // This check runs on the calling thread, so an unconfigured updater never starts a task.
    if (!settings_) return reject(request, "the updater is not configured");
    app::spawn_call(
        request.responder, std::string(out_of_memory_text),
        [task = std::move(task), context = Context{env_, settings_, slot_, request.responder}] {
          task(context);
        });
    return true;
  }

  std::shared_ptr<const UpdaterEnvironment> env_;
  std::shared_ptr<const Settings> settings_;
  // The slot is created with the plug-in, so every command shares one sequence of ids.
  std::shared_ptr<UpdateSlot> slot_ = std::make_shared<UpdateSlot>();
};

}  // namespace

std::unique_ptr<app::Plugin> make_updater_plugin() {
  // The running version comes from the shell's package information when the shell is built.
  return make_updater_plugin(UpdaterEnvironment{});
}

// The environment is moved into the plug-in, which shares it with its tasks as const.
std::unique_ptr<app::Plugin> make_updater_plugin(UpdaterEnvironment env) {
  return std::make_unique<UpdaterPlugin>(std::move(env));
}

}  // namespace qv::plugins
