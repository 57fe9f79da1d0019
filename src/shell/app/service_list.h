#pragma once
// The ordered list of registered services.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/service.h"

namespace shell {

class ServiceList {
 public:
  // Registering a name already in the list releases the earlier entry and
  // appends the new one at the end.
  void add(std::unique_ptr<Service> service);

  Service* find(std::string_view name) const;
  std::vector<std::string> names() const;
  std::size_t size() const { return services_.size(); }

  auto begin() const { return services_.begin(); }
  auto end() const { return services_.end(); }

 private:
  std::vector<std::unique_ptr<Service>> services_;
};

}  // namespace shell
