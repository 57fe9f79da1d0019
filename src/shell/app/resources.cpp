/*
 * Keeps the table from id to resource behind one mutex, and ids come from a counter that starts at
 * 1 and grows by one on each add.
 */
#include "shell/app/resources.h"

namespace shell {

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  ResourceId id = next_++;
  items_.emplace(id, std::move(resource));
  return id;
}

std::shared_ptr<Resource> ResourceTable::get(ResourceId id) const {
  std::lock_guard lock(mutex_);
  auto it = items_.find(id);
  // A shared pointer is returned, so the caller keeps the resource alive even if another thread
  // takes it in the meantime.
  return it == items_.end() ? nullptr : it->second;
}

std::shared_ptr<Resource> ResourceTable::take(ResourceId id) {
  std::lock_guard lock(mutex_);
  auto it = items_.find(id);
  if (it == items_.end()) return nullptr;
  auto resource = std::move(it->second);
  items_.erase(it);
  return resource;
}

}  // namespace shell
