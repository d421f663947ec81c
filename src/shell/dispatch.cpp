#include "shell/dispatch.hpp"

#include <string_view>

#include "note/extract_note.hpp"
#include "note/note_fetch.hpp"
#include "platform/app/async_runtime.hpp"
#include "shell/read_dropped_image.hpp"
#include "shell/runtime_info.hpp"

namespace qv::shell {
namespace {

// The task owns the request from here on and answers it when the extraction ends. Memory running
// out on the way is a failed read of the note, as it is a failed read of a dropped image.
void start_note_extraction(app::CommandRequest request) {
  auto responder = request.responder;
  app::spawn_call(
      std::move(responder), std::string(note::ERR_NOTE_FETCH),
      [request = std::move(request)]() mutable { note::run_extract_note(std::move(request)); });
}

}  // namespace

bool dispatch_command(app::CommandRequest request) {
  const std::string_view name = request.command;
  // The names differ in length, so the length alone picks the one candidate to compare.
  switch (name.size()) {
    case std::string_view("read_dropped_image").size():
      if (name != "read_dropped_image") return false;
      read_dropped_image(request);
      return true;
    case std::string_view("extract_xiaohongshu_note").size():
      if (name != "extract_xiaohongshu_note") return false;
      start_note_extraction(std::move(request));
      return true;
    case std::string_view("desktop_runtime_info").size():
      if (name != "desktop_runtime_info") return false;
      request.responder->resolve(serialize_runtime_info(desktop_runtime_info()));
      return true;
    default:
      return false;
  }
}

}  // namespace qv::shell
