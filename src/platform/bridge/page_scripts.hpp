#pragma once
#include <string>
#include <string_view>

#include "platform/bridge/script_scope.hpp"

namespace qv::bridge {

// The script world that holds the relay and the message handler. Page scripts run in the main
// world and cannot see into it; only the top frame gets the relay.
inline constexpr char kBridgeWorld[] = "qv-bridge";
// The message handler that the relay posts page calls to.
inline constexpr char kBridgeHandler[] = "qvBridge";
// The function in the bridge world through which the shell hands an event to the page.
inline constexpr char kRelayEmitFunction[] = "__qvRelayEmit";

// The page's side of the bridge, for the main world: window.__QV_IPC__ with
// invoke(command, args) -> Promise and listen(event, handler) -> Promise<unlisten>. Defined only
// in pages whose origin the scope holds.
[[nodiscard]] std::string page_api_script(const ScriptScope& scope);

// The relay, for the bridge world of the top frame of pages whose origin the scope holds: passes
// the page's call messages from its document's events to the message handler as they are, hands
// the answers back the same way, and hands shell events on.
[[nodiscard]] std::string relay_script(const ScriptScope& scope);

// A script for the bridge world that delivers one shell event (JSON text) to the page.
[[nodiscard]] std::string relay_emit_call(std::string_view event_json);

}  // namespace qv::bridge
