#include "note/extract_note.hpp"

namespace qv::note {

void run_extract_note(app::CommandRequest request) {
  request.responder->reject_text(app::command_not_found_text(request.command));
}

}  // namespace qv::note
