#include "shell/read_dropped_image.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <optional>

#include "platform/app/unique_fd.hpp"
#include "platform/web/json_string.hpp"
#include "platform/web/utf8.hpp"
#include "shell/base64.hpp"
#include "shell/path_key.hpp"

namespace qv::shell {
namespace {

using Answer = std::expected<std::string, app::CommandError>;

Answer refuse(std::string_view text) {
  return std::unexpected(std::string(text));
}

// The first signature that matches decides; the name extension is never looked at.
std::optional<std::string_view> sniff_content_type(const unsigned char* head, std::size_t n) {
  static constexpr unsigned char kPngSignature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (n >= 8 && std::memcmp(head, kPngSignature, 8) == 0) return "image/png";
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return "image/jpeg";
  if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
    return "image/webp";
  return std::nullopt;
}

// The name the page gave the file, when it has a usable one. A name on disk that is not UTF-8
// reached the page with U+FFFD in place of its bytes, which names no file: it is not passed back.
std::string_view image_name(std::string_view path, const std::filesystem::path& dropped) {
  auto name = final_path_component(path);
  if (!name || name->empty() || !web::is_valid_utf8(*name)) return DEFAULT_IMAGE_NAME;
  auto name_on_disk = final_path_component(dropped.native());
  if (name_on_disk && !web::is_valid_utf8(*name_on_disk)) return DEFAULT_IMAGE_NAME;
  return *name;
}

// Fills `buf` up to `cap` bytes, stopping early only at the end of the file. -1 on a read error.
std::ptrdiff_t read_up_to(int fd, unsigned char* buf, std::size_t cap) {
  std::size_t got = 0;
  while (got < cap) {
    const ssize_t r = ::read(fd, buf + got, cap - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<std::ptrdiff_t>(got);
}

void append_base64(std::string& out, const unsigned char* bytes, std::size_t n) {
  const std::size_t old = out.size();
  const std::size_t added = base64_encoded_size(n);
  // Returns its own size: libstdc++ 12 passes the grown capacity as the second argument.
  out.resize_and_overwrite(old + added, [&](char* buf, std::size_t) {
    base64_encode(bytes, n, buf + old);
    return old + added;
  });
}

// The answer for a large image is megabytes of fresh memory, and taking it one 4 KiB page fault at
// a time costs several times more than encoding it (measured: 12 ms against 2 ms for 10 MiB in a
// fresh process). Transparent huge pages for the whole 2 MiB blocks of the buffer and one prefault
// call for all of it bring that to about 4 ms. Only advice: ignored where the kernel lacks it.
void prepare_answer_buffer(char* data, std::size_t size) {
  constexpr std::size_t kWorthIt = std::size_t{1} << 20;
  if (size < kWorthIt) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const std::uintptr_t first = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t last = (begin + size) & ~(kHuge - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  static const auto page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const std::uintptr_t page = begin & ~(page_size - 1);
  (void)::madvise(reinterpret_cast<void*>(page), begin + size - page, MADV_POPULATE_WRITE);
#endif
}

// A multiple of 3, so that every chunk but the last encodes without padding; small enough to stay
// in cache between the kernel's copy and the encoder.
constexpr std::size_t kChunkBytes = 3 * 16 * 1024;

// Everything after the authorization: examine and read the dropped file, and write the answer
// under the name that `path`, the page's text, gives it.
Answer read_image_file(std::string_view path, const std::filesystem::path& dropped) {
  // The system calls take a NUL-terminated name; an inner NUL would name another file.
  if (dropped.native().find('\0') != std::string::npos) return refuse(ERR_DROP_UNREADABLE);
  const std::string& c_path = dropped.native();

  struct stat info {};
  if (::stat(c_path.c_str(), &info) != 0) return refuse(ERR_DROP_UNREADABLE);
  if (!S_ISREG(info.st_mode)) return refuse(ERR_DROP_NOT_A_FILE);
  if (static_cast<std::uint64_t>(info.st_size) > MAX_DROPPED_IMAGE_BYTES)
    return refuse(ERR_DROP_TOO_LARGE);

  // Non-blocking and checked again on the open descriptor: if the path was swapped for a FIFO or
  // a device after the check above, opening or reading it must not stall the window.
  const app::UniqueFd file(::open(c_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return refuse(ERR_DROP_UNREADABLE);
  if (::fstat(file.get(), &info) != 0) return refuse(ERR_DROP_UNREADABLE);
  if (!S_ISREG(info.st_mode)) return refuse(ERR_DROP_NOT_A_FILE);
  if (static_cast<std::uint64_t>(info.st_size) > MAX_DROPPED_IMAGE_BYTES)
    return refuse(ERR_DROP_TOO_LARGE);

  alignas(64) unsigned char chunk[kChunkBytes];
  // Never more than one byte past the limit, even if the file grows while it is read.
  constexpr std::uint64_t kReadLimit = MAX_DROPPED_IMAGE_BYTES + 1;
  std::uint64_t total = 0;
  auto next_chunk = [&]() -> std::ptrdiff_t {
    const auto cap =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, kReadLimit - total));
    const std::ptrdiff_t got = read_up_to(file.get(), chunk, cap);
    if (got > 0) total += static_cast<std::uint64_t>(got);
    return got;
  };

  std::ptrdiff_t got = next_chunk();
  if (got < 0) return refuse(ERR_DROP_UNREADABLE);
  if (total > MAX_DROPPED_IMAGE_BYTES) return refuse(ERR_DROP_TOO_LARGE);
  const auto content_type = sniff_content_type(chunk, static_cast<std::size_t>(got));
  if (!content_type) return refuse(ERR_DROP_UNSUPPORTED_TYPE);
  const std::string_view name = image_name(path, dropped);

  static constexpr std::string_view kNameKey = R"({"name":)";
  static constexpr std::string_view kTypeKey = R"(,"content_type":")";
  static constexpr std::string_view kDataKey = R"(","data_base64":")";
  static constexpr std::string_view kEnd = R"("})";
  const auto expected_bytes =
      std::max(static_cast<std::size_t>(info.st_size), static_cast<std::size_t>(got));
  std::string json;
  json.reserve(kNameKey.size() + web::json_string_size(name) + kTypeKey.size() +
               content_type->size() + kDataKey.size() + base64_encoded_size(expected_bytes) +
               kEnd.size());
  prepare_answer_buffer(json.data(), json.capacity());
  json += kNameKey;
  web::append_json_string(json, name);
  json += kTypeKey;
  json += *content_type;
  json += kDataKey;

  // A short chunk is the end of the file; every full chunk is a multiple of 3 bytes.
  while (static_cast<std::size_t>(got) == kChunkBytes) {
    append_base64(json, chunk, kChunkBytes);
    got = next_chunk();
    if (got < 0) return refuse(ERR_DROP_UNREADABLE);
    if (total > MAX_DROPPED_IMAGE_BYTES) return refuse(ERR_DROP_TOO_LARGE);
  }
  append_base64(json, chunk, static_cast<std::size_t>(got));
  json += kEnd;
  return json;
}

}  // namespace

Answer read_dropped_image_json(DropAuthorization& authorization, std::string_view path) {
  // The drop is used up here, whatever happens next.
  const std::optional<RecordedDrop> recorded = authorization.consume(path);
  if (!recorded || !drop_within_validity(recorded->instant, authorization.now()))
    return refuse(ERR_DROP_NOT_AUTHORIZED);
  // The file was dropped, but the page's text for it names another dropped file as well.
  if (recorded->ambiguous) return refuse(ERR_DROP_UNREADABLE);
  try {
    return read_image_file(path, recorded->file);
  } catch (const std::bad_alloc&) {
    // No room for the file's answer is a failure to read it, not a crash of the window.
    return refuse(ERR_DROP_UNREADABLE);
  }
}

void read_dropped_image(const app::CommandRequest& request) {
  auto authorization = app::state_argument<DropAuthorization>(request, "authorization");
  if (!authorization) {
    request.responder->reject_text(std::move(authorization.error()));
    return;
  }
  auto path = app::string_argument(request, "path");
  if (!path) {
    request.responder->reject_text(std::move(path.error()));
    return;
  }
  auto answer = read_dropped_image_json(**authorization, *path);
  if (answer)
    request.responder->resolve(std::move(*answer));
  else
    request.responder->reject_text(std::move(answer.error()));
}

}  // namespace qv::shell
