#pragma once
// Handles that services give the page ("rid"), e.g. an open store.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace shell {

using ResourceId = std::uint32_t;

// The refusal for a handle that does not exist.
inline std::string invalid_resource_message(ResourceId id) {
  return "The resource id " + std::to_string(id) + " is invalid.";
}

class Resource {
 public:
  virtual ~Resource() = default;
};

// Thread-safe: store commands look their resource up on worker threads.
class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(ResourceId id) const;
  // Removes and returns the resource; null when the id is unknown.
  std::shared_ptr<Resource> take(ResourceId id);

  template <typename T>
  std::shared_ptr<T> get_as(ResourceId id) const {
    return std::dynamic_pointer_cast<T>(get(id));
  }

 private:
  mutable std::mutex mutex_;
  std::map<ResourceId, std::shared_ptr<Resource>> items_;
  ResourceId next_ = 1;
};

}  // namespace shell
