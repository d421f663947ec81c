#pragma once
// What the updater's integration tests share: a loopback HTTPS server that answers fixed
// responses by request target, an updater plug-in that trusts only that server's test root, and
// a call that waits for the plug-in's answer from the async pool.
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/app/command_request.hpp"
#include "platform/plugins/updater_plugin.hpp"
#include "support/test_pki.hpp"
#include "support/tls_server.hpp"

namespace support {

inline const TestPki& update_pki() {
  static const TestPki pki = make_test_pki({"127.0.0.1", "localhost"});
  return pki;
}

// Serves whole responses by request target; any other target gets a 404. A response may be
// followed by a stall, to show that nothing more is read.
class UpdateServer {
 public:
  struct Answer {
    std::string bytes;
    bool stall_after = false;
  };
  explicit UpdateServer(std::map<std::string, Answer> routes = {})
      : routes_(std::move(routes)),
        server_(update_pki(), [this](const HttpRequest& request, TlsConnection& conn) {
          std::optional<Answer> answer;
          {
            std::lock_guard lock(mutex_);
            if (auto it = routes_.find(request.target); it != routes_.end()) answer = it->second;
          }
          if (!answer) {
            conn.send(response(404, "not here"));
            return;
          }
          conn.send(answer->bytes);
          if (answer->stall_after) conn.pause(std::chrono::seconds(30));
        }) {}

  // Adds or replaces a route; answers that name the server's own address need its port first.
  void route(const std::string& target, Answer answer) {
    std::lock_guard lock(mutex_);
    routes_[target] = std::move(answer);
  }
  [[nodiscard]] std::string url(std::string_view target) const {
    return "https://127.0.0.1:" + std::to_string(server_.port()) + std::string(target);
  }
  [[nodiscard]] std::vector<HttpRequest> requests() const { return server_.requests(); }

 private:
  std::mutex mutex_;
  std::map<std::string, Answer> routes_;
  TlsServer server_;
};

inline qv::plugins::UpdaterEnvironment update_test_environment() {
  qv::plugins::UpdaterEnvironment env;
  env.current_version = "0.1.6";
  env.connect_timeout = std::chrono::seconds(5);
  env.check_timeout = std::chrono::seconds(15);
  env.download_timeout = std::chrono::seconds(15);
  env.trusted_roots = qv::net::TrustedRoots::from_pem(update_pki().ca_cert_pem).value();
  return env;
}

struct UpdateHost : qv::app::PluginHost {
  qv::app::ManagedState managed;
  qv::app::ManagedState& state() override { return managed; }
};

// The answer to one call: "resolved: <json>" or the rejection's text.
inline std::string call_updater(qv::app::Plugin& plugin, const std::string& command,
                                nlohmann::json args = nlohmann::json::object()) {
  auto answer = std::make_shared<std::promise<std::string>>();
  qv::app::CommandRequest request;
  request.command = "plugin:updater|" + command;
  request.args = std::move(args);
  request.responder = std::make_shared<qv::app::Responder>(
      [answer](std::string json) { answer->set_value("resolved: " + json); },
      [answer](nlohmann::json value) {
        answer->set_value(value.is_string() ? value.get<std::string>() : value.dump());
      });
  if (!plugin.handle(command, request)) return "not handled";
  auto future = answer->get_future();
  // A guard against a hang, far beyond any time-out of the plug-in under test.
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return "no answer";
  return future.get();
}

}  // namespace support
