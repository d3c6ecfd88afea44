#include "Platform/Fiber/Fiber.h"

#include <exception>
#include <memory>
#include <utility>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>

namespace platform {

namespace ctx = boost::context;

struct Fiber {
  // The suspended continuation; empty while the fiber runs.
  ctx::fiber context;
  void* parameter = nullptr;
};

namespace {

thread_local Fiber* current = nullptr;
thread_local std::unique_ptr<Fiber> threadFiber;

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
  fiber->parameter = parameter;
  ctx::protected_fixedsize_stack stack(stackSize < MinimumFiberStackSize ? MinimumFiberStackSize : stackSize);
  // The switch that enters the fiber has already parked its own continuation (see SwitchToFiber).
  fiber->context = ctx::fiber(std::allocator_arg, stack, [start, parameter](ctx::fiber&&) {
    start(parameter);
    // Returning would end the fiber with nowhere to go, as returning would end a thread.
    std::terminate();
    return ctx::fiber();
  });
  return fiber.release();
}

void SwitchToFiber(Fiber* fiber) {
  Fiber* from = GetCurrentFiber();
  if (fiber == from) return;
  current = fiber;
  // The resumed side stores our continuation in our own record before it goes on, so whichever fiber
  // switches back to us finds it there.
  std::move(fiber->context).resume_with([from](ctx::fiber&& suspended) {
    from->context = std::move(suspended);
    return ctx::fiber();
  });
}

void DeleteFiber(Fiber* fiber) {
  if (fiber == nullptr) return;
  if (fiber == current) std::terminate();
  // The thread's own fiber lives as long as the thread: its continuation is the thread's stack.
  if (fiber == threadFiber.get()) return;
  // Destroying a suspended continuation unwinds its stack on that stack, then comes back here.
  delete fiber;
}

}  // namespace platform
