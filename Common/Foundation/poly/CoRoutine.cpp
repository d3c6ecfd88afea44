#include "Foundation/poly/CoRoutine.h"

#include <utility>

#include "Platform/Fiber/Fiber.h"

namespace poly {

CoRoutine::CoRoutine() : state_(Finished) {}

CoRoutine::CoRoutine(Body body) : state_(Suspended), body_(std::move(body)) {
  fiber_ = platform::CreateFiber(StackSize, &CoRoutine::FiberMain, this);
}

CoRoutine::~CoRoutine() {
  if (fiber_ == nullptr) return;
  if (state_ != Finished) {
    state_ = Killed;
    caller_ = platform::GetCurrentFiber();
    platform::SwitchToFiber(fiber_);
  }
  platform::DeleteFiber(fiber_);
}

void CoRoutine::Resume() {
  if (state_ != Suspended) return;
  state_ = Running;
  caller_ = platform::GetCurrentFiber();
  platform::SwitchToFiber(fiber_);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void CoRoutine::Yield() {
  // A body that swallowed the unwinding and yields again is unwound again.
  if (state_ == Killed) throw EuthanasiaException();
  state_ = Suspended;
  platform::SwitchToFiber(caller_);
  if (state_ == Killed) throw EuthanasiaException();
}

void CoRoutine::FiberMain(void* parameter) {
  auto* self = static_cast<CoRoutine*>(parameter);
  try {
    if (self->state_ == Killed) throw EuthanasiaException();
    self->body_([self] { self->Yield(); });
  } catch (const EuthanasiaException&) {
  } catch (...) {
    if (self->state_ != Killed) self->failure_ = std::current_exception();
  }
  self->state_ = Finished;
  // A finished fiber never leaves its start routine; it is deleted while parked here.
  for (;;) platform::SwitchToFiber(self->caller_);
}

}  // namespace poly
