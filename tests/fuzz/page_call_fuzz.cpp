// Page calls as any page script can write them, down the road the shell's bridge gives them: the
// message is read, the call checked against the program's own grants for the committed page,
// and routed to the event and resources modules, the file-system plug-in or the program's
// commands. Every message that carries a readable call id gets exactly one answer, at once (no
// call here waits on anything), and every answer and event is JSON the page can read back.
//
// Input: messages one per line. A line "@<address>" commits a page at that address instead; the
// first page is the program's start address, which the grants admit.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "build_config.hpp"
#include "context/application_context.hpp"
#include "fuzz_check.hpp"
#include "platform/app/plugin.hpp"
#include "platform/bridge/call_router.hpp"
#include "platform/bridge/page_call.hpp"
#include "platform/plugins/fs_plugin.hpp"
#include "platform/web/json_nesting.hpp"
#include "shell/dispatch.hpp"
#include "shell/drop_authorization.hpp"

namespace {

using nlohmann::json;

class FuzzHost final : public qv::app::PluginHost {
 public:
  qv::app::ManagedState& state() override { return *state_; }
  std::shared_ptr<qv::app::ManagedState> state_ = std::make_shared<qv::app::ManagedState>();
};

// Plug-ins whose work leaves the process (a dialog window, a restart, the network) answer every
// command at once; what reaches them is routing, which is what is tried here.
class AnsweringPlugin final : public qv::app::Plugin {
 public:
  explicit AnsweringPlugin(std::string name) : name_(std::move(name)) {}
  std::string_view name() const override { return name_; }
  bool handle(std::string_view, qv::app::CommandRequest& request) override {
    request.responder->resolve("null");
    return true;
  }

 private:
  std::string name_;
};

struct Shell {
  qv::context::ApplicationContext context =
      qv::context::build_application_context(qv::context::embedded_asset_table());
  FuzzHost host;
  std::vector<std::unique_ptr<qv::app::Plugin>> plugins;
  // The program's commands, but the note fetch, which would go to the network, is answered at
  // once.
  qv::app::CommandHandler handler = [](qv::app::CommandRequest request) {
    if (request.command != "extract_xiaohongshu_note")
      return qv::shell::dispatch_command(std::move(request));
    request.responder->reject_text("not fetched while fuzzing");
    return true;
  };

  Shell() {
    host.state_->manage(std::make_shared<qv::shell::DropAuthorization>());
    plugins.push_back(std::make_unique<AnsweringPlugin>("dialog"));
    plugins.push_back(qv::plugins::make_fs_plugin());
    plugins.push_back(std::make_unique<AnsweringPlugin>("process"));
    plugins.push_back(std::make_unique<AnsweringPlugin>("updater"));
    for (auto& plugin : plugins) {
      const auto settings = context.config.plugin_settings.find(plugin->name());
      const json none;
      if (!plugin->setup(
              host, settings == context.config.plugin_settings.end() ? none : settings->second))
        std::abort();
    }
  }
};

Shell& shell() {
  static Shell instance;
  return instance;
}

bool readable_id(const json& id) {
  return id.is_number_integer() || id.is_string();
}

// Where the JSON library reads the whole text as a call within the nesting bound, the shell reads
// the same call. (The library also skips a byte order mark, which no page script writes, and
// takes a NUL byte for the end of the text, which the shell does not.)
void check_against_whole_parse(
    std::string_view text,
    const std::expected<qv::bridge::PageCall, qv::bridge::MalformedCall>& call) {
  if (qv::web::json_nests_deeper_than(text, qv::web::kMaxJsonNesting)) return;
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return;
  const json whole = json::parse(text, nullptr, false);
  if (!whole.is_object()) return;
  const auto id = whole.find("id"), command = whole.find("command"), args = whole.find("args");
  if (id == whole.end() || !readable_id(*id) || command == whole.end() || !command->is_string())
    return;
  QV_FUZZ_CHECK(call.has_value());
  QV_FUZZ_CHECK(call->id == *id);
  QV_FUZZ_CHECK(call->command == command->get<std::string>());
  QV_FUZZ_CHECK(call->unreadable.empty());
  QV_FUZZ_CHECK(call->args == (args == whole.end() ? json::object() : *args));
}

// One message, as the bridge takes it; returns the number of answers it got.
int send_message(qv::bridge::CallRouter& router, std::string_view text) {
  int answers = 0;
  auto make_responder = [&answers](json id) {
    auto check = [id, &answers](bool ok, const std::string& value) {
      ++answers;
      QV_FUZZ_CHECK(json::accept(value));
      const json answer = json::parse(qv::bridge::answer_text(id, ok, value), nullptr, false);
      QV_FUZZ_CHECK(answer.is_object() && answer["id"] == id && answer["ok"] == ok);
    };
    return std::make_shared<qv::app::Responder>(
        [check](std::string text) { check(true, text); },
        [check](json value) {
          check(false, value.dump(-1, ' ', false, json::error_handler_t::replace));
        });
  };

  auto call = qv::bridge::read_page_call(text);
  check_against_whole_parse(text, call);
  if (!call) {
    if (!call.error().id) return answers;
    QV_FUZZ_CHECK(readable_id(*call.error().id));
    make_responder(*call.error().id)->reject_text(std::string(qv::bridge::kMalformedCallText));
    QV_FUZZ_CHECK(answers == 1);
    return answers;
  }
  QV_FUZZ_CHECK(readable_id(call->id));
  for (const auto& arg : call->unreadable) {
    QV_FUZZ_CHECK(!arg.reason.empty());
    QV_FUZZ_CHECK(!call->args.is_object() || !call->args.contains(arg.name));
  }
  auto responder = make_responder(call->id);
  router.route(std::move(*call), responder);
  QV_FUZZ_CHECK(answers == 1);
  return answers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Shell& s = shell();
  const qv::bridge::Routes routes{&s.context.permission_authority, s.host.state_, &s.plugins,
                                  &s.handler};
  qv::bridge::CallRouter router(routes, "main",
                                [](std::string event) { QV_FUZZ_CHECK(json::accept(event)); });
  router.commit_page(s.context.config.windows.front().url.href());

  std::string_view input = qv::fuzz::as_text(data, size);
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (line.starts_with('@')) {
      router.commit_page(line.substr(1));
      continue;
    }
    // A page that no grant admits gets nothing back, whatever it sends.
    if (router.page_granted()) send_message(router, line);
  }
  return 0;
}
