#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace qv::app {

// Something a page holds open through the shell, such as a file that the file-system plug-in's
// open handed out. It is released when its last holder lets go.
class Resource {
 public:
  virtual ~Resource() = default;
};

// The resources of one page, by the id the page was given. A page can use and close only the
// ids of its own table; an id that was closed, or never given, names nothing. Ids are never
// reused within a table. Safe to use from any thread.
class ResourceTable {
 public:
  using Id = std::uint32_t;

  // Adds an open resource and returns its id, or nullopt when every id has been used.
  [[nodiscard]] std::optional<Id> add(std::shared_ptr<Resource> resource);

  // The resource under `id` if it is open and of kind T. Takes the page's number as it came, so
  // that an id beyond the table's range can never be read as another, smaller one.
  template <class T>
  [[nodiscard]] std::shared_ptr<T> get(std::uint64_t id) const {
    return std::dynamic_pointer_cast<T>(find(id));
  }

  // Removes the resource under `id`; false when no resource has that id.
  bool close(std::uint64_t id);

 private:
  [[nodiscard]] std::shared_ptr<Resource> find(std::uint64_t id) const;

  mutable std::mutex mutex_;
  std::map<Id, std::shared_ptr<Resource>> open_;
  std::uint64_t next_ = 1;
};

}  // namespace qv::app
