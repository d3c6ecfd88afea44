#pragma once
#include <boost/intrusive_ptr.hpp>

namespace common {

// Intrusive reference-count base of every shared object. Counts are plain integers: an object must
// gain and lose holders on one thread at a time.
class basic_counted {
 public:
  basic_counted() = default;
  // A copy is a new object: it starts without holders.
  basic_counted(const basic_counted&) {}
  basic_counted& operator=(const basic_counted&) { return *this; }
  virtual ~basic_counted() = default;

  int use_count() const { return count_; }

  friend void intrusive_ptr_add_ref(basic_counted* object) { ++object->count_; }
  friend void intrusive_ptr_release(basic_counted* object) {
    if (--object->count_ == 0) delete object;
  }

 private:
  int count_ = 0;
};

}  // namespace common

#include "Foundation/common/CountedLoad.h"
