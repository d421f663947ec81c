#pragma once
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace qv::app {

// One value per type, registered before the shell is built and read during page calls.
class ManagedState {
 public:
  // Returns false (and keeps the first) when a value of this type is already managed.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return values_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value)))
        .second;
  }
  template <class T>
  [[nodiscard]] std::shared_ptr<T> get() const {
    auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace qv::app
