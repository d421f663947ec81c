#pragma once
#include "platform/app/command_request.hpp"

namespace qv::note {

// The task body of `extract_xiaohongshu_note`: reads `input`, fetches and parses the note page,
// and answers the request through its responder exactly once. Runs on an async worker.
void run_extract_note(app::CommandRequest request);

}  // namespace qv::note
