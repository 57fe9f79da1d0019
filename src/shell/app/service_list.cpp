/*
 * Holds the registered services in order and finds one by name with a linear scan.
 */
#include "shell/app/service_list.h"

#include <algorithm>

namespace shell {

void ServiceList::add(std::unique_ptr<Service> service) {
  // Any entry with the same name is dropped first, so find never reaches a stale duplicate.
  std::erase_if(services_, [&](const auto& s) { return s->name() == service->name(); });
  services_.push_back(std::move(service));
}

Service* ServiceList::find(std::string_view name) const {
  for (const auto& s : services_)
    if (s->name() == name) return s.get();
  return nullptr;
}

std::vector<std::string> ServiceList::names() const {
  std::vector<std::string> out;
  for (const auto& s : services_) out.emplace_back(s->name());
  return out;
}

}  // namespace shell
