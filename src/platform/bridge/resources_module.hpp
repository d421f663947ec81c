#pragma once
#include <string_view>

#include "platform/app/command_request.hpp"

namespace qv::bridge {

// The shell's core "resources" module: close releases a resource that the calling page was
// handed (a file of the file-system plug-in's open). Answers "plugin:resources|<command>"; false
// when the module has no such command.
bool handle_resources_command(std::string_view command, app::CommandRequest& request);

}  // namespace qv::bridge
