#include "Foundation/common/CountedLoad.h"

#include <boost/intrusive_ptr.hpp>

#include "Foundation/common/Counted.h"

namespace common {
namespace detail {

namespace {
// Loads nest (an object's record holds more pointers), and run on the thread that reads.
thread_local CountedLoadGuard* innermost = nullptr;
}  // namespace

CountedLoadGuard::CountedLoadGuard(const void* archive) : archive_(archive), outer_(innermost) { innermost = this; }

CountedLoadGuard::~CountedLoadGuard() {
  innermost = outer_;
  if (built_ != nullptr) {
    // Objects read later in the same archive may already hold it (a cycle): only our hold goes.
    const boost::intrusive_ptr<basic_counted> doomed(built_);
  }
}

CountedLoadGuard* CountedLoadGuard::Claim(const void* archive) {
  for (CountedLoadGuard* guard = innermost; guard != nullptr; guard = guard->outer_) {
    if (guard->archive_ != archive) continue;
    if (!guard->waiting_) return nullptr;
    guard->waiting_ = false;
    return guard;
  }
  return nullptr;
}

}  // namespace detail
}  // namespace common
