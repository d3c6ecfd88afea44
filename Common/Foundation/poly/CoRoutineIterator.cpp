#include "Foundation/poly/CoRoutineIterator.h"

namespace poly {

CoRoutineIteratorImpl::CoRoutineIteratorImpl() : done_(true) {}

CoRoutineIteratorImpl::CoRoutineIteratorImpl(EnumerateFunction enumerate)
    : enumerate_(std::move(enumerate)), coroutine_([this](const CoRoutine::YieldFunction& yield) { Run(yield); }) {
  Advance();
}

// The coroutine member goes first (declared last), so the listing is unwound while the function it
// runs still exists.
CoRoutineIteratorImpl::~CoRoutineIteratorImpl() = default;

const PolyContext::EnumValue* CoRoutineIteratorImpl::Next() {
  Advance();
  return current_;
}

bool CoRoutineIteratorImpl::Equals(const PolyIteratorImpl<PolyContext::EnumValue>& other) const {
  const auto* that = dynamic_cast<const CoRoutineIteratorImpl*>(&other);
  return that != nullptr && done_ && that->done_;
}

// One for the process, shared by the listings of every thread: held and let go through the atomic count.
boost::intrusive_ptr<CoRoutineIteratorImpl> CoRoutineIteratorImpl::EndIterator() {
  static const boost::intrusive_ptr<CoRoutineIteratorImpl> end(new CoRoutineIteratorImpl());
  return end;
}

void CoRoutineIteratorImpl::Advance() {
  current_ = nullptr;
  try {
    if (coroutine_.GetState() != CoRoutine::Finished) coroutine_.Resume();
  } catch (...) {
    done_ = true;
    throw;
  }
  if (current_ == nullptr) done_ = true;
}

void CoRoutineIteratorImpl::Run(const CoRoutine::YieldFunction& yield) {
  enumerate_([this, &yield](const PolyContext::EnumValue& entry) {
    current_ = &entry;
    yield();
  });
}

}  // namespace poly
