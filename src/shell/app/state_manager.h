#pragma once
// Shared state registered while the application is built, looked up by type.

#include <any>
#include <map>
#include <memory>
#include <typeindex>

namespace shell {

class StateManager {
 public:
  // Main thread, while building. A second value of the same type is refused.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    return states_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // Any thread, after building.
  template <typename T>
  std::shared_ptr<T> get() const {
    auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : std::any_cast<std::shared_ptr<T>>(it->second);
  }

  std::size_t size() const { return states_.size(); }

 private:
  std::map<std::type_index, std::any> states_;
};

}  // namespace shell
