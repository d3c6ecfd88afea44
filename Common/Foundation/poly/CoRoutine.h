#pragma once
#include <cstddef>
#include <exception>
#include <functional>

namespace platform {
struct Fiber;
}

namespace poly {

// A body that runs on a fiber of its own, between a Resume and the next Yield, on behalf of the fiber
// that resumed it. Exceptions never cross a switch: a failure of the body ends it and is raised again
// by the Resume that was running it. Destroying an unfinished coroutine unwinds its stack.
class CoRoutine {
 public:
  enum State { Running = 0, Suspended = 1, Finished = 2, Killed = 3 };
  using YieldFunction = std::function<void()>;
  using Body = std::function<void(const YieldFunction&)>;

  // Raised inside a killed coroutine to unwind it; the body must let it pass.
  struct EuthanasiaException {};

  static constexpr std::size_t StackSize = 256 * 1024;

  // Already finished, without a fiber.
  CoRoutine();
  explicit CoRoutine(Body body);
  CoRoutine(const CoRoutine&) = delete;
  CoRoutine& operator=(const CoRoutine&) = delete;
  ~CoRoutine();

  // Runs the body until it yields or ends. Raises what the body raised.
  void Resume();
  // Called by the body only: back to the resumer until the next Resume.
  void Yield();
  State GetState() const { return state_; }

 private:
  static void FiberMain(void* parameter);

  State state_;
  platform::Fiber* fiber_ = nullptr;
  Body body_;
  platform::Fiber* caller_ = nullptr;
  std::exception_ptr failure_;
};

}  // namespace poly
