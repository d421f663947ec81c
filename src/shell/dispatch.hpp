#pragma once
#include "platform/app/command_request.hpp"

namespace qv::shell {

// The program's command handler. Returns true when the name is one of the program's commands
// (whatever the command then answers), false otherwise; the shell answers unhandled names itself.
// Takes the request in both cases.
bool dispatch_command(app::CommandRequest request);

}  // namespace qv::shell
