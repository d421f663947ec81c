/*
 * Serves page commands that write files: write_file writes a whole buffer in one call, while open
 * keeps a descriptor as a page resource that later write calls reach by its id. Every path the
 * page names is first looked up in the FsScope shared with the host's managed state, then opened
 * through open_regular_file so that only regular files are touched. Errors reach the page as text
 * rejections; successes resolve with null, a resource id or a byte count.
 */
#include "platform/plugins/fs_plugin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/app/unique_fd.hpp"
#include "platform/plugins/fs_scope.hpp"

namespace qv::plugins {
namespace {

using nlohmann::json;

std::string forbidden_path_text(const std::string& path) {
  return "forbidden path: " + path;
}

// Page data arrives as an array of byte values or as text.
std::expected<std::string, std::string> bytes_argument(const app::CommandRequest& request) {
  auto it = request.args.find("data");
  if (it == request.args.end())
    return std::unexpected(app::missing_argument_text(request.command, "data"));
  // A string is taken as its bytes unchanged; an array must hold integers from 0 to 255, so [104,
  // 105] yields "hi".
  if (it->is_string()) return it->get<std::string>();
  if (!it->is_array())
    return std::unexpected(app::argument_type_text(request.command, "data", "bytes"));
  std::string bytes;
  bytes.reserve(it->size());
  for (const auto& v : *it) {
    if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 255)
      return std::unexpected(app::argument_type_text(request.command, "data", "bytes"));
    bytes.push_back(static_cast<char>(v.get<long long>()));
  }
  return bytes;
}

// A missing "options" object, a missing key or a non-boolean value all give the fallback, so
// {"options":{"append":1}} leaves append false.
bool option(const json& args, const char* name, bool fallback) {
  auto options = args.find("options");
  if (options == args.end() || !options->is_object()) return fallback;
  auto it = options->find(name);
  return it != options->end() && it->is_boolean() ? it->get<bool>() : fallback;
}

std::string os_error(const std::string& what, const std::string& path) {
  // Reads errno, so it must run straight after the failing system call, before anything else can
  // change it.
  return what + " " + path + ": " + std::strerror(errno);
}

// Opens a chosen path for the page, which must be a regular file. Calls run on the thread that
// delivers page calls, the window's own: opening a FIFO for writing would wait for a reader, and
// writing to one or to a device could wait without end, with the window frozen. Opening without
// blocking and checking the descriptor itself leaves nothing to swap in between.
std::expected<app::UniqueFd, std::string> open_regular_file(const std::filesystem::path& target,
                                                            int flags,
                                                            const std::string& page_path) {
  const std::string not_regular = "failed to open " + page_path + ": not a regular file";
  // The mode 0644 only applies when O_CREAT makes a new file, and the umask then narrows it.
  app::UniqueFd file(::open(target.c_str(), flags | O_NONBLOCK, 0644));
  // ENXIO is how a FIFO without a reader refuses a non-blocking open for writing.
  if (!file.valid()) {
    if (errno == ENXIO) return std::unexpected(not_regular);
    return std::unexpected(os_error("failed to open", page_path));
  }
  struct stat info {};
  if (::fstat(file.get(), &info) != 0)
    return std::unexpected(os_error("failed to open", page_path));
  // Directories, FIFOs, sockets and devices all end here with the same text.
  if (!S_ISREG(info.st_mode)) return std::unexpected(not_regular);
  const int status = ::fcntl(file.get(), F_GETFL);
  // Clears O_NONBLOCK once the file is known to be regular, so later writes on it block as usual
  // instead of failing with EAGAIN.
  if (status == -1 || ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK) == -1)
    return std::unexpected(os_error("failed to open", page_path));
  return file;
}

// A file that a page opened; closed when the page closes it, or when the page goes.
class OpenFile final : public app::Resource {
 public:
  explicit OpenFile(app::UniqueFd fd) : fd_(std::move(fd)) {}
  [[nodiscard]] int fd() const { return fd_.get(); }

 private:
  app::UniqueFd fd_;
};

class FsPlugin final : public app::Plugin {
 public:
  std::string_view name() const override { return "fs"; }

  // The host gets the same shared FsScope this plug-in keeps, so paths allowed elsewhere are seen
  // by find here.
  std::expected<void, std::string> setup(app::PluginHost& host, const json&) override {
    host.state().manage(scope_);
    return {};
  }

  bool handle(std::string_view command, app::CommandRequest& request) override {
    if (command == "write_file")
      write_file(request);
    else if (command == "open")
      open(request);
    else if (command == "write")
      write(request);
    else
      return false;
    return true;
  }

 private:
  void write_file(app::CommandRequest& request) {
    auto path = app::string_argument(request, "path");
    if (!path) return request.responder->reject_text(path.error());
    auto data = bytes_argument(request);
    if (!data) return request.responder->reject_text(data.error());
    // Refused before any open, so a path outside the scope never reaches the file system.
    const auto target = scope_->find(*path);
    if (!target) return request.responder->reject_text(forbidden_path_text(*path));
    int flags = O_WRONLY | O_CLOEXEC;
    // Append keeps the existing content; otherwise the file is cut to the new data. create
    // defaults to true here but to false in open.
    flags |= option(request.args, "append", false) ? O_APPEND : O_TRUNC;
    if (option(request.args, "create", true)) flags |= O_CREAT;
    auto file = open_regular_file(*target, flags, *path);
    if (!file) return request.responder->reject_text(std::move(file.error()));
    const bool ok = app::write_all(file->get(), *data);
    // The close result is checked as well as the writes, since a write error can surface only when
    // the file is closed.
    const bool closed = file->close();
    if (!ok || !closed) return request.responder->reject_text(os_error("failed to write", *path));
    request.responder->resolve("null");
  }

  void open(app::CommandRequest& request) {
    auto path = app::string_argument(request, "path");
    if (!path) return request.responder->reject_text(path.error());
    const auto target = scope_->find(*path);
    if (!target) return request.responder->reject_text(forbidden_path_text(*path));
    const auto& args = request.args;
    const bool read = option(args, "read", false), append = option(args, "append", false);
    const bool write = option(args, "write", false) || append;
    // Write access follows from write or append; with neither, the file opens read-only, so empty
    // options open it for reading even though read is false.
    int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    if (append) flags |= O_APPEND;
    if (option(args, "truncate", false)) flags |= O_TRUNC;
    if (option(args, "create", false)) flags |= O_CREAT;
    // createNew adds O_EXCL, so the open fails when the file already exists.
    if (option(args, "createNew", false)) flags |= O_CREAT | O_EXCL;
    // Checked before opening, so no descriptor is made when there is no table to keep it in.
    if (!request.resources)
      return request.responder->reject_text(
          app::unmanaged_state_text(request.command, "resources"));
    auto file = open_regular_file(*target, flags, *path);
    if (!file) return request.responder->reject_text(std::move(file.error()));
    const auto rid = request.resources->add(std::make_shared<OpenFile>(std::move(*file)));
    if (!rid)
      return request.responder->reject_text("failed to open " + *path + ": no resource id left");
    // The page gets the id as a decimal number, which it passes back to write.
    request.responder->resolve(std::to_string(*rid));
  }

  void write(app::CommandRequest& request) {
    auto rid = app::resource_id_argument(request);
    if (!rid) return request.responder->reject_text(rid.error());
    auto data = bytes_argument(request);
    if (!data) return request.responder->reject_text(data.error());
    // A null result, including when the page has no resource table at all, is rejected as an
    // invalid id.
    const auto file = request.resources ? request.resources->get<OpenFile>(*rid) : nullptr;
    if (!file) return request.responder->reject_text(app::invalid_resource_text(*rid));
    if (!app::write_all(file->fd(), *data))
      return request.responder->reject_text(std::string("failed to write: ") +
                                            std::strerror(errno));
    request.responder->resolve(std::to_string(data->size()));
  }

  std::shared_ptr<FsScope> scope_ = std::make_shared<FsScope>();
};

}  // namespace

std::unique_ptr<app::Plugin> make_fs_plugin() {
  return std::make_unique<FsPlugin>();
}

}  // namespace qv::plugins
