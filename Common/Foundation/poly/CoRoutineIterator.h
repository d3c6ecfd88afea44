#pragma once
#include <functional>

#include "Foundation/poly/CoRoutine.h"
#include "Foundation/poly/PolyContext.h"

namespace poly {

// Turns a callback listing into a pull loop: the listing runs as a coroutine and each entry it gives
// suspends it until the iterator is advanced again. The first entry is ready before the listing ends;
// dropping the iterator early unwinds the listing.
class CoRoutineIteratorImpl : public PolyIteratorImpl<PolyContext::EnumValue> {
 public:
  using EnumerateFunction = std::function<void(PolyContext::EnumCallback)>;

  // Advances once: a failure of the listing before its first entry raises here.
  explicit CoRoutineIteratorImpl(EnumerateFunction enumerate);
  ~CoRoutineIteratorImpl() override;

  const PolyContext::EnumValue* Current() override { return current_; }
  // A failure of the listing raises here and ends the iteration.
  const PolyContext::EnumValue* Next() override;
  bool Equals(const PolyIteratorImpl<PolyContext::EnumValue>& other) const override;

  // The shared finished iterator that every end() returns.
  static boost::intrusive_ptr<CoRoutineIteratorImpl> EndIterator();

 private:
  CoRoutineIteratorImpl();
  void Advance();
  void Run(const CoRoutine::YieldFunction& yield);

  const PolyContext::EnumValue* current_ = nullptr;
  bool done_ = false;
  EnumerateFunction enumerate_;
  CoRoutine coroutine_;
};

}  // namespace poly
