/*
 * Handles the resources module's close command: reads the resource id argument, releases that
 * resource from the request's table, and answers null or a rejection text.
 */
#include "platform/bridge/resources_module.hpp"

namespace qv::bridge {

bool handle_resources_command(std::string_view command, app::CommandRequest& request) {
  if (command != "close") return false;
  auto rid = app::resource_id_argument(request);
  if (!rid) {
    request.responder->reject_text(rid.error());
  } else if (!request.resources || !request.resources->close(*rid)) {
    request.responder->reject_text(app::invalid_resource_text(*rid));
  } else {
    request.responder->resolve("null");
  }
  return true;
}

}  // namespace qv::bridge
