#pragma once
// A two-way map: every key has one value and every value one key, so either side finds the other
// (a patch's layer ids and the index bytes its layer map holds). Ordered both ways, so walks run in
// the same order on every machine.
#include <cstddef>
#include <map>

namespace common {

template <class Key, class Value>
class DualMap {
 public:
  using Forward = std::map<Key, Value>;
  using Reverse = std::map<Value, Key>;

  // Adds the pair in both directions; false (and nothing changed) when the key or the value is
  // already taken.
  bool Insert(const Key& key, const Value& value) {
    if (forward_.count(key) != 0 || reverse_.count(value) != 0) return false;
    forward_.emplace(key, value);
    reverse_.emplace(value, key);
    return true;
  }
  bool EraseKey(const Key& key) {
    const auto found = forward_.find(key);
    if (found == forward_.end()) return false;
    reverse_.erase(found->second);
    forward_.erase(found);
    return true;
  }
  const Value* FindValue(const Key& key) const {
    const auto found = forward_.find(key);
    return found == forward_.end() ? nullptr : &found->second;
  }
  const Key* FindKey(const Value& value) const {
    const auto found = reverse_.find(value);
    return found == reverse_.end() ? nullptr : &found->second;
  }
  void Clear() {
    forward_.clear();
    reverse_.clear();
  }
  std::size_t Size() const { return forward_.size(); }
  bool Empty() const { return forward_.empty(); }

  // Keys in ascending order with their values; values in ascending order with their keys.
  const Forward& Keys() const { return forward_; }
  const Reverse& Values() const { return reverse_; }

  // For readers: takes the pairs and builds the reverse side. False, and the map left empty, when two
  // keys share a value.
  bool Assign(Forward pairs) {
    Clear();
    for (const auto& pair : pairs) {
      if (!reverse_.emplace(pair.second, pair.first).second) {
        reverse_.clear();
        return false;
      }
    }
    forward_ = std::move(pairs);
    return true;
  }

 private:
  Forward forward_;
  Reverse reverse_;
};

}  // namespace common
