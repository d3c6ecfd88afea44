/*
 * Checks switching between fibers and their clean-up. Player and the test share a PingPong: each
 * side appends to its trace and switches to the other, so the text records the order in which they
 * ran.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/Fiber/Fiber.h"

namespace {

struct PingPong {
  platform::Fiber* main = nullptr;
  std::string trace;
  int unwound = 0;
  void* data = nullptr;
};

struct Unwound {
  explicit Unwound(int& count) : count_(count) {}
  ~Unwound() { ++count_; }
  int& count_;
};

void Player(void* parameter) {
  auto* game = static_cast<PingPong*>(parameter);
  const Unwound guard(game->unwound);
  game->data = platform::GetFiberData();
  // The loop has no exit, so the guard's destructor can run only when DeleteFiber unwinds this
  // stack. The counter i lives on that stack and keeps its value across switches.
  for (int i = 0;; ++i) {
    game->trace += "pong" + std::to_string(i) + " ";
    platform::SwitchToFiber(game->main);
  }
}

TEST(Fiber, SwitchesBackAndForthAndUnwindsOnDelete) {
  PingPong game;
  game.main = platform::ConvertThreadToFiber(nullptr);
  EXPECT_EQ(platform::ConvertThreadToFiber(nullptr), game.main);
  EXPECT_EQ(platform::GetCurrentFiber(), game.main);
  platform::Fiber* player = platform::CreateFiber(0, &Player, &game);
  for (int i = 0; i < 3; ++i) {
    game.trace += "ping ";
    platform::SwitchToFiber(player);
  }
  EXPECT_EQ(game.trace, "ping pong0 ping pong1 ping pong2 ");
  EXPECT_EQ(game.data, &game);
  EXPECT_EQ(game.unwound, 0);
  platform::DeleteFiber(player);
  EXPECT_EQ(game.unwound, 1);
  EXPECT_EQ(platform::GetCurrentFiber(), game.main);
}

TEST(Fiber, DeletingAFiberThatNeverRanDoesNotRunIt) {
  PingPong game;
  // The thread may already be a fiber from the test before, or not; GetCurrentFiber serves for
  // both.
  game.main = platform::GetCurrentFiber();
  platform::DeleteFiber(platform::CreateFiber(64 * 1024, &Player, &game));
  EXPECT_TRUE(game.trace.empty());
  EXPECT_EQ(game.unwound, 0);
  platform::DeleteFiber(nullptr);
  platform::DeleteFiber(game.main);  // the thread's own fiber stays
  EXPECT_EQ(platform::GetCurrentFiber(), game.main);
}

}  // namespace
