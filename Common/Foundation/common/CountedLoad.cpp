#include "Foundation/common/CountedLoad.h"

#include <utility>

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
  // Objects read later in the same archive may hold it too (a cycle): only our hold goes.
  if (built_ != nullptr) intrusive_ptr_release(built_);
}

void CountedLoadGuard::Built(basic_counted* object) {
  intrusive_ptr_add_ref(object);
  built_ = object;
}

void CountedLoadGuard::Complete() {
  if (built_ != nullptr) intrusive_ptr_release(std::exchange(built_, nullptr));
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
