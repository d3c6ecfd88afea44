#pragma once
// Cooperative fibers of one thread, switched explicitly: the shape the file-system coroutines expect.
// A thread becomes a fiber on first use (or through ConvertThreadToFiber); every other fiber runs on
// a stack of its own and is entered only by SwitchToFiber.
#include <cstddef>

namespace platform {

struct Fiber;

// A fiber's start routine never returns: when its work is done it switches to another fiber for good.
using FiberStartRoutine = void (*)(void* parameter);

// Smaller stacks are raised to this size: sanitizer builds and exception unwinding need the room.
constexpr std::size_t MinimumFiberStackSize = 64 * 1024;

// Makes the calling thread a fiber, once; later calls return the same fiber.
Fiber* ConvertThreadToFiber(void* parameter);
// The fiber running on this thread (the thread's own fiber when none was entered).
Fiber* GetCurrentFiber();
// The parameter the running fiber was created (or converted) with.
void* GetFiberData();

// A new suspended fiber. Its stack has a guard page below it.
Fiber* CreateFiber(std::size_t stackSize, FiberStartRoutine start, void* parameter);
// Suspends the running fiber and resumes the given one (a no-op when it is the running one).
void SwitchToFiber(Fiber* fiber);
// Frees a fiber that is not running. A fiber suspended inside its start routine is unwound first.
void DeleteFiber(Fiber* fiber);

}  // namespace platform
