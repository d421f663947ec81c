/*
 * Turns a path's native bytes into page text, with invalid UTF-8 replaced.
 */
#include "platform/app/window_event.hpp"

#include "platform/web/utf8.hpp"

namespace qv::app {

std::string page_path_text(const std::filesystem::path& path) {
  return web::replace_invalid_utf8(path.native());
}

}  // namespace qv::app
