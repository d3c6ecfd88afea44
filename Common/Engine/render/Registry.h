#pragma once
// The registries a renderer keeps of its live resources: named objects by name, unnamed ones in order
// of registration. Not owning: an object enters when it is made and leaves in its destructor.
#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace render {

template <class T>
class ResourceRegistry {
 public:
  // Enters the object under its name unless the name is taken; returns whether it entered.
  bool AddNamed(const std::wstring& name, T* object) { return named_.emplace(name, object).second; }
  void AddUnnamed(T* object) { unnamed_.push_back(object); }
  // Removes the object's own entry: its named one, else its first occurrence among the unnamed (the
  // order of the rest is kept). Found by the object, not by its name: an object that never entered
  // must not take out the one that did, and a destructor can no longer ask its class for the name.
  bool Remove(const T* object) {
    for (auto it = named_.begin(); it != named_.end(); ++it) {
      if (it->second == object) {
        named_.erase(it);
        return true;
      }
    }
    auto it = std::find(unnamed_.begin(), unnamed_.end(), object);
    if (it == unnamed_.end()) return false;
    unnamed_.erase(it);
    return true;
  }
  T* Find(const std::wstring& name) const {
    auto it = named_.find(name);
    return it == named_.end() ? nullptr : it->second;
  }

  std::size_t Size() const { return named_.size() + unnamed_.size(); }
  bool Empty() const { return Size() == 0; }
  const std::map<std::wstring, T*>& Named() const { return named_; }
  const std::vector<T*>& Unnamed() const { return unnamed_; }

  // Every object, named ones first, then the others in order.
  template <class F>
  void ForEach(F f) const {
    for (const auto& entry : named_) f(entry.second);
    for (T* object : unnamed_) f(object);
  }
  void Clear() {
    named_.clear();
    unnamed_.clear();
  }

 private:
  std::map<std::wstring, T*> named_;
  std::vector<T*> unnamed_;
};

}  // namespace render
