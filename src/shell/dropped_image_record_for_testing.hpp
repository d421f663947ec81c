#pragma once
#include <string>

// The answer of read_dropped_image as a record, and its writer. The command writes its JSON
// straight from the file (the Base64 never exists apart from the answer), so only tests use
// these: they state what a given file's answer must be.
namespace qv::shell::for_testing {

struct DroppedImage {
  std::string name;
  std::string content_type;
  std::string data_base64;
};

// Compact JSON with the keys name, content_type, data_base64 in that order.
[[nodiscard]] std::string serialize_dropped_image(const DroppedImage& image);

// A new text holding ERR_DROP_UNSUPPORTED_TYPE.
[[nodiscard]] std::string unsupported_image_type_error();

}  // namespace qv::shell::for_testing
