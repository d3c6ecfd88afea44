#pragma once
// The views of a back end by integer id. A new view takes the id freed last, otherwise the next value
// of a counter from 0, so ids stay small and a destroyed view's id is reused first.
#include <map>
#include <memory>
#include <vector>

namespace render {

template <class View>
class ViewsContainer {
 public:
  int Add(std::unique_ptr<View> view) {
    int id;
    if (!freed_.empty()) {
      id = freed_.back();
      freed_.pop_back();
    } else {
      id = next_++;
    }
    views_[id] = std::move(view);
    return id;
  }
  // Deletes the view; an id that names none does nothing. Returns whether one was removed.
  bool Remove(int id) {
    auto it = views_.find(id);
    if (it == views_.end()) return false;
    views_.erase(it);
    freed_.push_back(id);
    return true;
  }
  View* Find(int id) const {
    auto it = views_.find(id);
    return it == views_.end() ? nullptr : it->second.get();
  }
  std::size_t Size() const { return views_.size(); }
  // Every view with its id, in id order.
  template <class F>
  void ForEach(F f) const {
    for (const auto& entry : views_) f(entry.first, *entry.second);
  }
  void Clear() { views_.clear(); }

 private:
  std::map<int, std::unique_ptr<View>> views_;
  std::vector<int> freed_;
  int next_ = 0;
};

}  // namespace render
