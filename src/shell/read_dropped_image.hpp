#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/app/command_error.hpp"
#include "platform/app/command_request.hpp"
#include "shell/drop_authorization.hpp"

namespace qv::shell {

// A file of exactly this size is read; one byte more is refused.
inline constexpr std::uint64_t MAX_DROPPED_IMAGE_BYTES = 10'485'760;
inline constexpr std::string_view DEFAULT_IMAGE_NAME = "reference-image";

inline constexpr std::string_view ERR_DROP_NOT_AUTHORIZED = "只能读取刚刚拖入客户端的图片。";
inline constexpr std::string_view ERR_DROP_UNREADABLE = "拖入的图片无法读取。";
inline constexpr std::string_view ERR_DROP_NOT_A_FILE = "请拖入 PNG、JPG 或 WEBP 图片文件。";
inline constexpr std::string_view ERR_DROP_TOO_LARGE = "参考图不能超过 10MB。";
inline constexpr std::string_view ERR_DROP_UNSUPPORTED_TYPE = "参考图只支持 PNG、JPG、WEBP。";

// The command's own steps for one path: uses up the path's drop, checks its age, then reads the
// file and answers its JSON text, compact, with the keys name, content_type and data_base64 in
// that order, or the error text for the page. The Base64 is written straight into the JSON text,
// so the file's bytes are never held whole.
[[nodiscard]] std::expected<std::string, app::CommandError> read_dropped_image_json(
    DropAuthorization& authorization, std::string_view path);

// The command as the dispatcher runs it: looks up `authorization` and `path` (failures are the
// bridge's own texts and leave the table alone), then answers through the request's responder.
void read_dropped_image(const app::CommandRequest& request);

}  // namespace qv::shell
