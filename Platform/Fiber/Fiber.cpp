#include "Platform/Fiber/Fiber.h"

#include <exception>
#include <memory>
#include <utility>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

// gcc names the address sanitizer by a macro, clang through __has_feature only. (A macro of our own, not
// the compiler's: in a unity batch it reaches the files after this one.)
#if defined(__SANITIZE_ADDRESS__)
#define PLATFORM_FIBER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLATFORM_FIBER_ASAN 1
#endif
#endif

#if defined(PLATFORM_FIBER_ASAN)
#include <sanitizer/common_interface_defs.h>
#endif

namespace platform {

namespace ctx = boost::context;

struct Fiber {
  // The suspended continuation; empty while the fiber runs and after it ended.
  ctx::fiber context;
  FiberStartRoutine start = nullptr;
  void* parameter = nullptr;
  // Set by DeleteFiber: the fiber leaves its start routine at its next switch and returns to deleter.
  bool exiting = false;
  Fiber* deleter = nullptr;
  // The stack, for the address sanitizer (the thread's own stack is learnt on the first switch).
  const void* stackBottom = nullptr;
  std::size_t stackSize = 0;
  void* fakeStack = nullptr;
};

namespace {

thread_local Fiber* current = nullptr;
thread_local Fiber* previous = nullptr;
thread_local std::unique_ptr<Fiber> threadFiber;

// Unwinds a fiber that is being deleted. Never seen outside this file unless a start routine swallows
// every exception, in which case its next switch raises it again.
struct FiberExit {};

void StartSwitch(void** fakeStack, const Fiber* to) {
#if defined(PLATFORM_FIBER_ASAN)
  __sanitizer_start_switch_fiber(fakeStack, to->stackBottom, to->stackSize);
#else
  (void)fakeStack;
  (void)to;
#endif
}

void FinishSwitch(Fiber* arrived) {
#if defined(PLATFORM_FIBER_ASAN)
  const void* bottom = nullptr;
  std::size_t size = 0;
  __sanitizer_finish_switch_fiber(arrived->fakeStack, &bottom, &size);
  if (previous != nullptr && previous->stackBottom == nullptr) {
    previous->stackBottom = bottom;
    previous->stackSize = size;
  }
#else
  (void)arrived;
#endif
}

// The stack allocator of a fiber, telling the fiber where its stack lies.
class RecordingStack {
 public:
  RecordingStack(std::size_t size, Fiber* fiber) : stack_(size), fiber_(fiber) {}
  ctx::stack_context allocate() {
    ctx::stack_context allocated = stack_.allocate();
    fiber_->stackBottom = static_cast<char*>(allocated.sp) - allocated.size;
    fiber_->stackSize = allocated.size;
    return allocated;
  }
  void deallocate(ctx::stack_context& allocated) noexcept { stack_.deallocate(allocated); }

 private:
  ctx::protected_fixedsize_stack stack_;
  Fiber* fiber_;
};

}  // namespace

Fiber* ConvertThreadToFiber(void* parameter) {
  if (current == nullptr) {
    threadFiber = std::make_unique<Fiber>();
    threadFiber->parameter = parameter;
    current = threadFiber.get();
  }
  return current;
}

Fiber* GetCurrentFiber() { return current != nullptr ? current : ConvertThreadToFiber(nullptr); }

void* GetFiberData() { return GetCurrentFiber()->parameter; }

Fiber* CreateFiber(std::size_t stackSize, FiberStartRoutine start, void* parameter) {
  auto fiber = std::make_unique<Fiber>();
  fiber->start = start;
  fiber->parameter = parameter;
  Fiber* self = fiber.get();
  RecordingStack stack(stackSize < MinimumFiberStackSize ? MinimumFiberStackSize : stackSize, self);
  // The switch that enters the fiber has already parked its own continuation (see SwitchToFiber).
  fiber->context = ctx::fiber(std::allocator_arg, stack, [self](ctx::fiber&&) {
    FinishSwitch(self);
    if (!self->exiting) {
      try {
        self->start(self->parameter);
      } catch (const FiberExit&) {
      }
      // Returning on its own would leave the fiber nowhere to go, as it would end a thread.
      if (!self->exiting) std::terminate();
    }
    Fiber* deleter = self->deleter;
    current = deleter;
    previous = self;
    StartSwitch(nullptr, deleter);
    return std::move(deleter->context);
  });
  return fiber.release();
}

void SwitchToFiber(Fiber* fiber) {
  Fiber* from = GetCurrentFiber();
  if (fiber == from) return;
  if (from->exiting) throw FiberExit();
  current = fiber;
  previous = from;
  StartSwitch(&from->fakeStack, fiber);
  // The resumed side stores our continuation in our own record before it goes on, so whichever fiber
  // switches back to us finds it there.
  std::move(fiber->context).resume_with([from](ctx::fiber&& suspended) {
    from->context = std::move(suspended);
    return ctx::fiber();
  });
  FinishSwitch(from);
  if (from->exiting) throw FiberExit();
}

void DeleteFiber(Fiber* fiber) {
  if (fiber == nullptr) return;
  // The thread's own fiber lives as long as the thread: its continuation is the thread's stack.
  if (fiber == threadFiber.get()) return;
  if (fiber == current) std::terminate();
  if (fiber->context) {
    // Let the fiber leave its start routine, unwinding what it holds, and come back here.
    fiber->exiting = true;
    fiber->deleter = GetCurrentFiber();
    SwitchToFiber(fiber);
  }
  delete fiber;
}

}  // namespace platform
