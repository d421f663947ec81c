/*
 * Hands out per-page resource ids from a counter and maps them to open resources under one mutex,
 * so add, find and close may run from any thread.
 */
#include "platform/app/resource_table.hpp"

#include <limits>

namespace qv::app {

std::optional<ResourceTable::Id> ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  // next_ counts from 1 in 64 bits, so after id 4294967295 every add fails instead of wrapping to
  // an id already given.
  if (next_ > std::numeric_limits<Id>::max()) return std::nullopt;
  const auto id = static_cast<Id>(next_++);
  open_.emplace(id, std::move(resource));
  return id;
}

std::shared_ptr<Resource> ResourceTable::find(std::uint64_t id) const {
  if (id > std::numeric_limits<Id>::max()) return nullptr;
  std::lock_guard lock(mutex_);
  auto it = open_.find(static_cast<Id>(id));
  return it == open_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint64_t id) {
  if (id > std::numeric_limits<Id>::max()) return false;
  std::shared_ptr<Resource> closing;  // released after the lock, as it may close a file
  std::lock_guard lock(mutex_);
  auto it = open_.find(static_cast<Id>(id));
  if (it == open_.end()) return false;
  closing = std::move(it->second);
  open_.erase(it);
  return true;
}

}  // namespace qv::app
