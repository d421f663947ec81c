/*
 * Builds, for tests, the answer read_dropped_image should give for a record, and the
 * unsupported-type error text.
 */
#include "shell/dropped_image_record_for_testing.hpp"

#include "platform/web/json_string.hpp"
#include "shell/read_dropped_image.hpp"

namespace qv::shell::for_testing {

std::string serialize_dropped_image(const DroppedImage& image) {
  std::string out;
  // The 48 covers the 40 bytes of fixed key text; json_string_size counts each value with its
  // quotes and escapes, so the appends never reallocate.
  out.reserve(web::json_string_size(image.name) + web::json_string_size(image.content_type) +
              web::json_string_size(image.data_base64) + 48);
  out += R"({"name":)";
  web::append_json_string(out, image.name);
  out += R"(,"content_type":)";
  web::append_json_string(out, image.content_type);
  out += R"(,"data_base64":)";
  web::append_json_string(out, image.data_base64);
  out += '}';
  return out;
}

std::string unsupported_image_type_error() {
  return std::string(ERR_DROP_UNSUPPORTED_TYPE);
}

}  // namespace qv::shell::for_testing
