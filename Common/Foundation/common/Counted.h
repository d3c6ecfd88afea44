#pragma once
#include <atomic>

#include <boost/intrusive_ptr.hpp>

namespace common {

// Intrusive reference-count base of every shared object. The count is atomic: the sound thread holds
// and releases game objects while the main thread does, and a lost count frees an object still in use.
// Adding a holder needs no ordering; the last release orders every earlier write before the delete.
class basic_counted {
 public:
  basic_counted() = default;
  // A copy is a new object: it starts without holders.
  basic_counted(const basic_counted&) {}
  basic_counted& operator=(const basic_counted&) { return *this; }
  virtual ~basic_counted() = default;

  int use_count() const { return count_.load(std::memory_order_relaxed); }

  friend void intrusive_ptr_add_ref(basic_counted* object) {
    object->count_.fetch_add(1, std::memory_order_relaxed);
  }
  friend void intrusive_ptr_release(basic_counted* object) {
    if (object->count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete object;
  }

 private:
  std::atomic<int> count_{0};
};

}  // namespace common

#include "Foundation/common/PointerLoad.h"
